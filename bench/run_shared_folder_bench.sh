#!/bin/bash
# Builds the shared-folder benchmark in release mode and runs it on a local
# folder and on a GlusterFS volume mounted on this machine (the "coherent"
# volume of the network tests, with the options stations need), so that the
# cost of a durable update on a network folder, with the journal and
# without it, can be set beside the local disk's.  Without GlusterFS only
# the local run is made, and the reason is printed.  While another run has
# the volume's port, it waits for it (up to ten minutes).
#
#   bench/run_shared_folder_bench.sh [--cases N] [--ops K] [--steady]
#
# The options go to each run of the benchmark (see shared_folder_bench.cc).
#
# Everything the run starts or makes is stopped and removed when it ends,
# however it ends.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
volume_script="$here/tests/network/gluster_volume.sh"
bench="$build/bench_shared_folder_bench"

local_dir=""
state=""
cleanup() {
  [ -n "$state" ] && "$volume_script" down "$state"
  [ -n "$local_dir" ] && rm -rf "$local_dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
cmake --build "$build" --target bench_shared_folder_bench -j"$(nproc)" \
  >/dev/null || exit 1

started=$(date +%s)
local_dir=$(mktemp -d "${TMPDIR:-/tmp}/shared_folder_bench.XXXXXX") || exit 1
"$bench" --dir "$local_dir" --label "local disk" "$@" || exit 1
echo "(local run: $(($(date +%s) - started)) s)"

# Why GlusterFS cannot be used here; empty when it can.  A port in use is
# waited for: it is most likely another run of the network tests.
why=""
for _ in $(seq 20); do
  why=$("$volume_script" check) && break
  case "$why" in
    *"in use"*) echo "waiting: $why"; sleep 30 ;;
    *) break ;;
  esac
done
if [ -n "$why" ]; then
  echo "no GlusterFS run: $why"
  exit 0
fi

started=$(date +%s)
state="$build/shared_folder_bench.gluster"
"$volume_script" up "$state" || exit 1
mount="$state/mnt/coherent"
"$volume_script" mount "$state" coherent "$mount" >/dev/null || exit 1
"$bench" --dir "$mount" --label "GlusterFS coherent mount" "$@" || exit 1
echo "(GlusterFS run, volume start included: $(($(date +%s) - started)) s)"
