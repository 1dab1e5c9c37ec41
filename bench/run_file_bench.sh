#!/bin/sh
# Builds the file benchmark in release mode and runs it on 100,000 cases and,
# with --large, on 1,000,000 as well.  sqlite3 (the Debian package) is
# installed for the comparison when it is missing and apt-get can be used.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
if ! command -v sqlite3 >/dev/null 2>&1; then
  if command -v apt-get >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
      apt-get install -y sqlite3 >/dev/null || true
    else
      sudo -n apt-get install -y sqlite3 >/dev/null 2>&1 || true
    fi
  fi
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_file_bench -j"$(nproc)" >/dev/null
"$build/bench_file_bench"
if [ "$1" = "--large" ]; then
  "$build/bench_file_bench" --large
fi
