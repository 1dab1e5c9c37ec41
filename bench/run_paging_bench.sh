#!/bin/sh
# Builds the paging benchmark in release mode and runs it on a case file set
# of 1,000,000 cases (or --n N).  Options go to the benchmark
# (bench/paging_bench.cc: --n N, --pages K, --back B, --seed S, --tables ...).
#
#   bench/run_paging_bench.sh [--keep] [options]
#
# With --keep the set stays between runs in taldo_paging_bench.N under
# ${TMPDIR:-/tmp}, and a later run with --keep uses it again instead of
# loading the cases and building the keys anew (minutes at 1,000,000).
# Without it the set is made in a fresh folder that is removed at the end,
# however the run ends.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
tmp="${TMPDIR:-/tmp}"

keep=no
if [ "${1:-}" = "--keep" ]; then
  keep=yes
  shift
fi
n=1000000
previous=""
for a in "$@"; do
  [ "$previous" = "--n" ] && n=$a
  previous=$a
done

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_paging_bench -j"$(nproc)" >/dev/null

if [ "$keep" = yes ]; then
  dir="$tmp/taldo_paging_bench.$n"
else
  dir=$(mktemp -d "$tmp/taldo_paging_bench.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
  trap 'exit 143' TERM INT HUP
fi
"$build/bench_paging_bench" --n "$n" --dir "$dir" "$@"
