#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, for trying `varnex farm` and for the farm tests:
#
#   scripts/slurm-local.sh start    installs slurm-wlm and munge where missing, writes the
#                                   configuration (every core and the memory of this machine),
#                                   starts munged, slurmctld and slurmd (after stopping a cluster
#                                   left running from the same folder), and waits until the
#                                   node is idle
#   scripts/slurm-local.sh env      the variable Slurm's commands need: eval "$(... env)"
#   scripts/slurm-local.sh status   whether the daemons run, and the node's state
#   scripts/slurm-local.sh stop     stops the daemons, leaving nothing running
#
# Everything lives in a state folder of its own ($VARNEX_SLURM_DIR, default
# /tmp/varnex-slurm-$UID): configuration, keys, sockets, logs, the controller's state and
# the daemons' process ids. Two clusters with different folders run side by side: the
# controller's and the node's ports come from $VARNEX_SLURM_PORT (the controller's; the
# node's is the next one), or else are the first free pair from a port derived from the
# folder's name. Nothing of the system's own configuration (/etc/slurm, /etc/munge) is used
# or changed.
set -euo pipefail

dir=${VARNEX_SLURM_DIR:-/tmp/varnex-slurm-$(id -u)}
node=varnex-local
partition=local

usage() {
  echo "usage: $0 start|stop|status|env (state folder: \$VARNEX_SLURM_DIR, ports: \$VARNEX_SLURM_PORT)" >&2
  exit 2
}

say() { echo "slurm-local: $*" >&2; }
die() { say "$*"; exit 1; }

install_packages() {
  local missing=()
  for p in slurm-wlm munge; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

port_in_use() { ss -Hltn "sport = :$1" 2>/dev/null | grep -q .; }

# The controller's port: the one given, else the first pair free from one derived from the
# folder's name, so that clusters of different folders do not meet.
choose_port() {
  if [ -n "${VARNEX_SLURM_PORT:-}" ]; then
    case "$VARNEX_SLURM_PORT" in ''|*[!0-9]*) die "VARNEX_SLURM_PORT=$VARNEX_SLURM_PORT is not a port number";; esac
    [ "$VARNEX_SLURM_PORT" -ge 1024 ] && [ "$VARNEX_SLURM_PORT" -le 65534 ] ||
      die "VARNEX_SLURM_PORT=$VARNEX_SLURM_PORT is out of range 1024 to 65534"
    for p in "$VARNEX_SLURM_PORT" $((VARNEX_SLURM_PORT + 1)); do
      port_in_use "$p" && die "port $p is in use (by another cluster?); choose another VARNEX_SLURM_PORT"
    done
    echo "$VARNEX_SLURM_PORT"
    return
  fi
  local sum p
  sum=$(printf '%s' "$dir" | cksum | cut -d' ' -f1)
  p=$((20000 + (sum % 2000) * 2))
  for _ in $(seq 200); do
    if ! port_in_use "$p" && ! port_in_use $((p + 1)); then
      echo "$p"
      return
    fi
    p=$((p + 2))
    [ "$p" -ge 24000 ] && p=20000
  done
  die "no free pair of ports from 20000 to 24000; set VARNEX_SLURM_PORT"
}

running() {  # running NAME: the daemon of that pid file is alive
  local f="$dir/run/$1.pid"
  [ -s "$f" ] && kill -0 "$(cat "$f")" 2>/dev/null
}

write_config() {
  local port=$1 cpus mem host
  # The node as slurmd sees it: every core; its memory, less a little for the system.
  cpus=$(nproc)
  mem=$(slurmd -C | sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p' | head -1)
  [ -n "$mem" ] || mem=$(( $(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024 ))
  host=$(hostname)
  mkdir -p "$dir/etc" "$dir/run" "$dir/log" "$dir/ctld" "$dir/spool" "$dir/munge"
  cat >"$dir/etc/slurm.conf" <<EOF
# One-node cluster written by scripts/slurm-local.sh; its state folder is $dir.
ClusterName=varnex
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/ctld
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
# A job that asks no memory gets its cores' share, not the whole node.
DefMemPerCPU=$((mem / cpus))
SchedulerType=sched/backfill
SchedulerParameters=bf_interval=1
MpiDefault=none
ReturnToService=2
# Finished jobs stay known to squeue for an hour (there is no accounting database).
MinJobAge=3600
KillWait=5
# A job killed by its node or preempted goes back into the queue.
JobRequeue=1
NodeName=$node NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$mem State=UNKNOWN
PartitionName=$partition Nodes=$node Default=YES MaxTime=INFINITE State=UP OverSubscribe=NO
EOF
  echo "$port" >"$dir/etc/port"
}

print_env() { echo "export SLURM_CONF=$(printf '%q' "$dir/etc/slurm.conf")"; }

start() {
  install_packages
  # A cluster left running from this folder (a run cut short) is stopped first: the folder
  # is this cluster's own.
  if running slurmctld || running slurmd || running munged; then
    say "a cluster still runs from $dir: stopping it first"
    stop_daemons
  fi
  local socket="$dir/munge/munge.socket"
  [ ${#socket} -lt 100 ] || die "the state folder's name is too long for munge's socket: $dir"
  write_config "$(choose_port)"
  export SLURM_CONF="$dir/etc/slurm.conf"
  # A key of the cluster's own, and munged on a socket in the folder.
  [ -s "$dir/munge/munge.key" ] || { dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none; }
  chmod 700 "$dir/munge"
  chmod 600 "$dir/munge/munge.key"
  munged --force --socket="$socket" --key-file="$dir/munge/munge.key" --pid-file="$dir/run/munged.pid" \
    --log-file="$dir/log/munged.log" --seed-file="$dir/munge/munged.seed" ||
    die "munged did not start; see $dir/log/munged.log"
  # A fresh controller state each time: no jobs of an earlier run come back.
  rm -rf "${dir:?}/ctld/"* "${dir:?}/spool/"*
  export VARNEX_SLURM_CLUSTER="$dir"
  slurmctld -i || { stop_daemons; die "slurmctld did not start; see $dir/log/slurmctld.log"; }
  slurmd -N "$node" || { stop_daemons; die "slurmd did not start; see $dir/log/slurmd.log"; }
  local state=""
  for _ in $(seq 120); do
    state=$(sinfo -h -n "$node" -o %T 2>/dev/null || true)
    [ "$state" = idle ] && break
    sleep 0.5
  done
  if [ "$state" != idle ]; then
    stop_daemons
    die "the node did not become idle (state: ${state:-unknown}); see $dir/log"
  fi
  say "cluster up: node $node idle ($(nproc) cores), partition $partition, port $(cat "$dir/etc/port"), state $dir"
  print_env
}

# Stops each daemon by its own process id, waiting for it to end.
stop_one() {
  local name=$1 f="$dir/run/$1.pid" pid
  [ -s "$f" ] || return 0
  pid=$(cat "$f")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && { say "$name ($pid) did not stop; killing it"; kill -KILL "$pid" 2>/dev/null || true; }
  fi
  rm -f "$f"
}

# Jobs left behind: cancelled while the controller runs, and then any step daemon of this
# cluster (marked by the variable slurmd passes on to them) ended with its processes.
stop_jobs() {
  if running slurmctld; then
    SLURM_CONF="$dir/etc/slurm.conf" scancel --quiet --full --user="$(id -un)" 2>/dev/null || true
    for _ in $(seq 50); do
      [ -z "$(SLURM_CONF="$dir/etc/slurm.conf" squeue -h -t running,completing -o %i 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  local p
  for p in /proc/[0-9]*; do
    { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "VARNEX_SLURM_CLUSTER=$dir" || continue
    [ "${p#/proc/}" = "$(cat "$dir/run/slurmd.pid" 2>/dev/null)" ] && continue
    [ "${p#/proc/}" = "$(cat "$dir/run/slurmctld.pid" 2>/dev/null)" ] && continue
    kill_tree "${p#/proc/}"
  done
}
kill_tree() {
  local c
  for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do kill_tree "$c"; done
  kill -KILL "$1" 2>/dev/null || true
}

stop_daemons() {
  stop_jobs
  stop_one slurmd
  stop_one slurmctld
  stop_one munged
}

status() {
  local any=0
  for d in munged slurmctld slurmd; do
    if running "$d"; then echo "$d: running ($(cat "$dir/run/$d.pid"))"; any=1; else echo "$d: stopped"; fi
  done
  [ $any -eq 1 ] && SLURM_CONF="$dir/etc/slurm.conf" sinfo -N 2>/dev/null || true
}

case "${1:-}" in
  start) start ;;
  stop) stop_daemons; say "stopped (state $dir)" ;;
  status) status ;;
  env) [ -f "$dir/etc/slurm.conf" ] || die "no cluster configuration in $dir (start it first)"; print_env ;;
  *) usage ;;
esac
