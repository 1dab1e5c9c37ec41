#!/bin/sh
# Installs the build into a temporary prefix and checks what arrives there:
# both programs, which answer --version with the same line, and both manual
# pages, which man finds under the prefix and renders without a warning.
# Exits 77 (skipped) after the programs' checks when man or groff is
# missing.  Where mandoc is installed, the pages must also pass its lint
# without a warning.
#
#   install_test.sh CMAKE BUILD_FOLDER
set -u
cmake=$1
build=$2

fail() {
  echo "install test: $*" >&2
  exit 1
}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/taldo_install.XXXXXX") ||
  fail "cannot make a temporary folder"
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
  cat "$prefix.log" >&2
  rm -f "$prefix.log"
  fail "cmake --install failed"
}
rm -f "$prefix.log"

for program in taldo taldofile; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program was not installed"
done
taldo_version=$("$prefix/bin/taldo" --version) || fail "taldo --version failed"
taldofile_version=$("$prefix/bin/taldofile" --version) ||
  fail "taldofile --version failed"
[ -n "$taldo_version" ] || fail "taldo --version printed nothing"
[ "$taldo_version" = "$taldofile_version" ] ||
  fail "taldo says \"$taldo_version\", taldofile \"$taldofile_version\""

pages="$prefix/share/man/man1"
for page in taldo taldofile; do
  [ -f "$pages/$page.1" ] || fail "share/man/man1/$page.1 was not installed"
done

if ! command -v man >/dev/null 2>&1 || ! command -v groff >/dev/null 2>&1; then
  echo "install test: man or groff is missing; the pages were not rendered"
  exit 77
fi
for page in taldo taldofile; do
  found=$(MANPATH="$prefix/share/man" man -w "$page" 2>&1)
  [ "$found" = "$pages/$page.1" ] ||
    fail "man finds $page at \"$found\", not under the prefix"
  warnings=$(MANWIDTH=80 man -l -Tutf8 "$pages/$page.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  warnings=$(groff -man -ww -z "$pages/$page.1" 2>&1)
  [ -z "$warnings" ] || fail "groff $page: $warnings"
  [ -n "$(MANWIDTH=80 man -l "$pages/$page.1" 2>/dev/null | grep EXAMPLES)" ] ||
    fail "man $page shows no EXAMPLES section"
  if command -v mandoc >/dev/null 2>&1; then
    warnings=$(mandoc -Tlint -W warning "$pages/$page.1" 2>&1)
    [ -z "$warnings" ] || fail "mandoc lint $page: $warnings"
  fi
done
echo "install test: programs and manual pages installed in a prefix"
