#!/bin/bash
# A GlusterFS volume on this machine's loopback address, mounted as often as
# a test wants: each mount is a "machine" that shares the volume's folder
# with the others through the distributed file system.
#
#   gluster_volume.sh check                 can this machine run it? (77: no)
#   gluster_volume.sh up STATE              glusterd and two volumes
#   gluster_volume.sh mount STATE VOLUME MOUNTPOINT
#   gluster_volume.sh unmount STATE MOUNTPOINT
#   gluster_volume.sh down STATE            stops everything "up" started
#   gluster_volume.sh run STATE COMMAND...  up, COMMAND, down (whatever
#                                           COMMAND gives); its exit status
#
# STATE is a folder of this script's own (made by "up", removed by "down").
# The volumes: "coherent", with the client and volume options under which
# a station reads what another mount's station wrote before it let go of
# its lock, and "cached", with GlusterFS's default caches (which do not
# give that).  Everything started is stopped by the pid it wrote: glusterd,
# the brick servers and the client of each mount.  Needs root, /dev/fuse,
# the packages glusterfs-server and glusterfs-client, and a host name that
# resolves to a loopback address (GlusterFS refuses "localhost").
set -u

PORT=${TALDO_GLUSTER_PORT:-24007}
COHERENT_OPTIONS="performance.quick-read performance.io-cache
  performance.write-behind performance.stat-prefetch performance.open-behind
  performance.read-ahead performance.readdir-ahead"

die() { echo "gluster_volume: $*" >&2; exit 1; }

# Why this machine cannot run the volume; nothing when it can.
missing() {
  [ "$(id -u)" -eq 0 ] || { echo "not root"; return; }
  [ -c /dev/fuse ] || { echo "no /dev/fuse"; return; }
  for tool in glusterd gluster glusterfs; do
    command -v "$tool" >/dev/null 2>&1 ||
      { echo "$tool not installed (scripts/setup.sh installs it)"; return; }
  done
  local host
  host=$(hostname)
  case "$(getent hosts "$host" | awk '{print $1; exit}')" in
    127.*) ;;
    *) echo "host name $host does not resolve to a loopback address"; return ;;
  esac
  if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
    echo "port $PORT is in use (another glusterd?)"
    return
  fi
}

gl() { gluster --glusterd-sock="$1/run/glusterd.socket" --mode=script "${@:2}"; }

# Kills the process whose pid is in file $1 (when it is still that
# process's file) and waits for it to go.
stop_pid_file() {
  local file=$1 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file" 2>/dev/null)
  rm -f "$file"
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
}

cmd_check() {
  local why
  why=$(missing)
  [ -z "$why" ] && return 0
  echo "$why"
  exit 77
}

cmd_up() {
  local state=$1 host
  cmd_check >/dev/null || exit 77
  [ -e "$state" ] && cmd_down "$state"
  mkdir -p "$state"/{work,run,log,bricks,mnt} || die "cannot make $state"
  state=$(cd "$state" && pwd)
  host=$(hostname)
  cat >"$state/glusterd.vol" <<VOL
volume management
    type mgmt/glusterd
    option working-directory $state/work
    option run-directory $state/run
    option glusterd-sockfile $state/run/glusterd.socket
    option transport-type socket
    option transport.socket.bind-address 127.0.0.1
    option transport.socket.listen-port $PORT
    option ping-timeout 0
    option event-threads 1
end-volume
VOL
  glusterd -f "$state/glusterd.vol" -p "$state/run/glusterd.pid" \
    -l "$state/log/glusterd.log" || die "glusterd did not start"
  local ready=""
  for _ in $(seq 100); do
    if gl "$state" volume list >/dev/null 2>&1; then ready=1; break; fi
    sleep 0.1
  done
  [ -n "$ready" ] || die "glusterd does not answer (see $state/log)"
  local volume option
  for volume in coherent cached; do
    gl "$state" volume create "$volume" "$host:$state/bricks/$volume" force \
      >/dev/null || die "cannot create the volume $volume"
  done
  for option in $COHERENT_OPTIONS; do
    gl "$state" volume set coherent "$option" off >/dev/null ||
      die "cannot set $option"
  done
  for volume in coherent cached; do
    gl "$state" volume start "$volume" >/dev/null ||
      die "cannot start the volume $volume"
  done
}

cmd_mount() {
  local state=$1 volume=$2 mountpoint=$3 name options=()
  name=$(basename "$mountpoint")
  mkdir -p "$mountpoint" || die "cannot make $mountpoint"
  if [ "$volume" = coherent ]; then
    options=(--direct-io-mode=enable --attribute-timeout=0 --entry-timeout=0
             --negative-timeout=0)
  fi
  glusterfs --volfile-server="$(hostname)" --volfile-server-port="$PORT" \
    --volfile-id="$volume" "${options[@]}" \
    -p "$state/run/mount-$name.pid" -l "$state/log/mount-$name.log" \
    "$mountpoint" || die "cannot mount $volume on $mountpoint"
  echo "$mountpoint" >"$state/run/mount-$name.path"
  for _ in $(seq 100); do
    if mountpoint -q "$mountpoint" && [ -s "$state/run/mount-$name.pid" ] &&
       ls "$mountpoint" >/dev/null 2>&1; then
      cat "$state/run/mount-$name.pid"
      return 0
    fi
    sleep 0.1
  done
  die "the mount of $volume on $mountpoint does not answer"
}

cmd_unmount() {
  local state=$1 mountpoint=$2 name
  name=$(basename "$mountpoint")
  stop_pid_file "$state/run/mount-$name.pid"
  umount -l "$mountpoint" 2>/dev/null
  rm -f "$state/run/mount-$name.path"
  return 0
}

cmd_down() {
  local state=$1 file
  [ -d "$state" ] || return 0
  for file in "$state"/run/mount-*.path; do
    [ -f "$file" ] && cmd_unmount "$state" "$(cat "$file")"
  done
  # The brick servers write their pid files under the run directory.
  find "$state/run" -name '*.pid' ! -name glusterd.pid 2>/dev/null |
    while read -r file; do stop_pid_file "$file"; done
  stop_pid_file "$state/run/glusterd.pid"
  rm -rf "$state"
}

# Runs a test program between "up" and "down"; the program finds the state
# folder and this script in TALDO_GLUSTER_STATE and TALDO_GLUSTER_SCRIPT.
cmd_run() {
  local state=$1 why status waited=0
  shift
  why=$(missing)
  # Another run's volume (the other build's tests) is waited for a while.
  while [ "${why#port}" != "$why" ] && [ "$waited" -lt 900 ]; do
    sleep 5
    waited=$((waited + 5))
    why=$(missing)
  done
  if [ -n "$why" ]; then
    echo "SKIPPED: the multi-machine tests need a GlusterFS volume: $why"
    exit 77
  fi
  mkdir -p "$(dirname "$state")" || die "cannot make the folder of $state"
  state="$(cd "$(dirname "$state")" && pwd)/$(basename "$state")"
  RUN_STATE=$state
  trap 'cmd_down "$RUN_STATE"' EXIT
  trap 'exit 143' TERM INT HUP
  cmd_up "$state" || exit 1
  TALDO_GLUSTER_STATE=$state TALDO_GLUSTER_SCRIPT=$SCRIPT "$@"
  status=$?
  return $status
}

SCRIPT=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
command=${1:-}
shift || true
case "$command" in
  check) cmd_check ;;
  up) [ $# -eq 1 ] || die "usage: up STATE"; cmd_up "$1" ;;
  mount) [ $# -eq 3 ] || die "usage: mount STATE VOLUME MOUNTPOINT"
         cmd_mount "$@" ;;
  unmount) [ $# -eq 2 ] || die "usage: unmount STATE MOUNTPOINT"
           cmd_unmount "$@" ;;
  down) [ $# -eq 1 ] || die "usage: down STATE"; cmd_down "$1" ;;
  run) [ $# -ge 2 ] || die "usage: run STATE COMMAND..."; cmd_run "$@" ;;
  *) die "usage: check | up | mount | unmount | down | run" ;;
esac
