#!/bin/sh
# Builds the file benchmark in release mode and runs it on 100,000 cases and,
# with --large, on 1,000,000 as well.  sqlite3 (the Debian package) is
# installed for the comparison when it is missing and apt-get can be used.
#
# When strace is installed, each run's file set is then exported once more
# in two orders, shared and exclusive, under `strace -c -f`, and the system
# calls per exported row are printed: in all and by call.  The benchmark
# keeps its folder for this (--keep); this script removes it afterwards.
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

log=$(mktemp)
trace=$(mktemp)
failed=$(mktemp)
folder=""
# Removes the benchmark's folder (only a name the benchmark gives).
remove_folder() {
  case "$folder" in
    */file_bench.*) rm -rf "$folder" ;;
  esac
  folder=""
}
cleanup() {
  rm -f "$log" "$trace" "$failed"
  remove_folder
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# System calls per row of an export of the set in folder $1 in each order
# of $2, from strace's summary: the total, then each call made at least once
# per 200 rows, then the rest together.  The process's start-up (some
# hundred calls) counts in the total; over 100,000 rows it is about 0.001
# per row.  Every traced call stops the process, so a shared export takes
# some forty times as long under strace as without it.
system_calls_per_row() {
  if ! command -v strace >/dev/null 2>&1; then
    echo
    echo "strace is not installed: no system calls per row"
    return 0
  fi
  echo
  echo "system calls per exported row (strace -c -f, one NEXT loop each)"
  for order in $2; do
    for how in shared exclusive; do
      flag=""
      if [ "$how" = exclusive ]; then flag="--exclusive"; fi
      if ! out=$(strace -c -f -o "$trace" "$build/bench_file_bench" \
        --export-only "$1" "$order" $flag); then
        echo "export in $order order, $how: failed"
        continue
      fi
      rows=${out%% rows*}
      awk -v rows="$rows" -v what="$order order, $how" '
        $NF == "total" { total = $4; next }
        $4 ~ /^[0-9]+$/ { n++; name[n] = $NF; calls[n] = $4 }
        END {
          line = sprintf("%-24s %8.3f /row:", what, total / rows)
          rest = 0
          for (i = 1; i <= n; i++) {
            if (calls[i] / rows >= 0.005) {
              line = line sprintf(" %s %.3f", name[i], calls[i] / rows)
            } else {
              rest += calls[i]
            }
          }
          printf "%s, other %.3f (%d rows)\n", line, rest / rows, rows
        }' "$trace"
    done
  done
}

# One run of the benchmark (its arguments after the first), then the system
# calls per row on the set it leaves, in the orders of the first argument.
run() {
  orders=$1
  shift
  # Shown as it runs; a failure's exit status is kept for the script's own.
  {
    "$build/bench_file_bench" --keep "$@" || echo "$?" >"$failed"
  } | tee "$log"
  # The folder is named on the run's first lines, so that it goes even when
  # the run stops half-way; the set is whole only when it says "kept".
  folder=$(sed -n 's/^folder \(.*\)$/\1/p' "$log" | head -n 1)
  if grep -q '^folder .* kept$' "$log"; then
    system_calls_per_row "$folder" "$orders"
  else
    echo "the benchmark did not finish: no system calls per row"
  fi
  remove_folder
  if [ -s "$failed" ]; then exit "$(cat "$failed")"; fi
}

run "case date"
if [ "$1" = "--large" ]; then
  run case --large
fi
