#!/usr/bin/env bash
# A study on a real single-node Slurm cluster, started here and stopped again:
# munged, slurmctld and slurmd with a generated configuration in a temporary
# directory, on free ports, so nothing of the machine's own is used or left.
# 300 short fields go as an array of 4 tasks through tools/topmoist-fields.sbatch,
# each task one process of the study engine;
# every output must equal a single run of its field, byte for byte. Three
# fields lack their weather file: the merge must name exactly those, and a
# second submission of the merged list, once they are mended, must run only them.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=$repo/build/default

need=()
command -v parallel >/dev/null || need+=(parallel)
command -v munged >/dev/null || need+=(munge)
command -v slurmctld >/dev/null || need+=(slurmctld)
command -v slurmd >/dev/null || need+=(slurmd)
command -v sbatch >/dev/null || need+=(slurm-client)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi

fail() {
  echo "slurm: $*" >&2
  exit 1
}

top=$(mktemp -d)
chmod 755 "$top"  # munged refuses a socket directory that others may write
pids=()
stop_cluster() {
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$SLURM_CONF" ]; then
    # Jobs still queued or running are cancelled, and their steps given a
    # few seconds to end, so that no task outlives the daemons.
    timeout 10 scancel --quiet --name=topmoist-fields 2>/dev/null || true
    for _ in $(seq 20); do
      [ -z "$(timeout 5 squeue --noheader --format=%i 2>/dev/null)" ] && break
      sleep 0.5
    done
  fi
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$top"
}
trap stop_cluster EXIT

free_ports() {
  python3 -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in sockets))'
}

echo "== a single-node cluster in $top"
mkdir -p "$top/state" "$top/spool"
head -c 1024 /dev/urandom >"$top/munge.key"
chmod 600 "$top/munge.key"
munged -F --key-file="$top/munge.key" --socket="$top/munge.sock" --pid-file="$top/munged.pid" \
  --seed-file="$top/munged.seed" --log-file="$top/munged.log" >"$top/munged.out" 2>&1 &
pids+=($!)

read -r controller_port node_port < <(free_ports)
cpus=$(( $(nproc) < 4 ? $(nproc) : 4 ))
host=$(hostname -s)
cat >"$top/slurm.conf" <<EOF
ClusterName=ci
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$top/munge.sock
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
StateSaveLocation=$top/state
SlurmdSpoolDir=$top/spool
SlurmctldPidFile=$top/slurmctld.pid
SlurmdPidFile=$top/slurmd.pid
SlurmctldLogFile=$top/slurmctld.log
SlurmdLogFile=$top/slurmd.log
MaxArraySize=1001
NodeName=ci NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=ci Nodes=ci Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$top/slurm.conf

for _ in $(seq 50); do
  [ -S "$top/munge.sock" ] && break
  sleep 0.1
done
slurmctld -D -i >"$top/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N ci >"$top/slurmd.out" 2>&1 &
pids+=($!)
# A controller that does not answer would hold sinfo for its whole message
# timeout, so each question is cut short and the wait has a deadline.
up=
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
  if [ "$(timeout 5 sinfo --noheader --format=%T 2>/dev/null)" = idle ]; then
    up=yes
    break
  fi
  sleep 1
done
[ -n "$up" ] || {
  tail -n 20 "$top"/*.log "$top"/*.out >&2 || true
  fail "the cluster did not come up within a minute"
}
sinfo

echo "== a study of 300 fields, and each field run alone"
study=$top/study
reference=$top/reference
mkdir -p "$study/inputs" "$study/output" "$reference/output"
for number in $(seq -w 1 300); do
  cp examples/inputs/sample.in "$study/inputs/f$number.in"
  # Short fields of 5 to 44 records, from different days of the sample year.
  sed -n "$((10#$number % 300 + 1)),+$((10#$number % 40 + 4))p" examples/inputs/sample.met >"$study/inputs/f$number.met"
  echo "f$number"
done >"$study/fields.txt"
cp -r "$study/inputs" "$reference/"
(cd "$reference" && while read -r field; do "$build/app/topmoist" "$field" >/dev/null || exit 1; done <"$study/fields.txt") ||
  fail "a single run failed"
for field in f007 f150 f299; do
  mv "$study/inputs/$field.met" "$top/$field.met"
done

# The batch script finds the runner on the PATH, and the runner the program
# and the study engine beside itself, as they lie once installed; the engine
# runs each task's share. A stand-in for it notes each task that started it.
mkdir -p "$top/bin"
cp "$repo/tools/topmoist-fields" "$repo/tools/topmoist_tools.py" "$top/bin/"
ln -s "$build/app/topmoist" "$top/bin/topmoist"
printf '#!/bin/sh\necho "$SLURM_ARRAY_TASK_ID" >>"%s/engine-tasks.txt"\nexec "%s" "$@"\n' "$top" \
  "$build/tools/batch/topmoist-batch" >"$top/bin/topmoist-batch"
chmod +x "$top/bin/topmoist-batch"
export PATH=$top/bin:$PATH

echo "== submitted as 4 array tasks of 80 fields"
cd "$study"
if timeout 300 sbatch --wait --array=1-4 "$repo/tools/topmoist-fields.sbatch" fields.txt 80; then
  fail "the array ended well although three fields cannot run"
fi
for task in 1 2 3 4; do
  [ -f "logs/fields.txt.$task.tsv" ] || fail "task $task wrote no job log"
done
[ "$(cat logs/fields.txt.*.tsv | grep -vc '^field	')" = 300 ] || fail "the tasks did not log each field once"
[ "$(sort "$top/engine-tasks.txt")" = "$(printf '1\n2\n3\n4')" ] || fail "not one engine per task: $(cat "$top/engine-tasks.txt")"

status=0
topmoist-fields merge -f fields.txt --failed again.txt logs/fields.txt.*.tsv >merged.txt || status=$?
cat merged.txt
[ "$status" = 1 ] || fail "merge ended with $status, not 1"
[ "$(cat again.txt)" = "$(printf 'f007\nf150\nf299')" ] || fail "merge listed $(cat again.txt | tr '\n' ' ')"
grep -q '^f150	status 29	kalvex: severe (29): file not found, unit 2' merged.txt || fail "merge did not show f150's report"

echo "== the failed fields mended and submitted again"
for field in f007 f150 f299; do
  mv "$top/$field.met" "inputs/$field.met"
done
timeout 300 sbatch --wait --array=1 "$repo/tools/topmoist-fields.sbatch" again.txt 80 || fail "the second submission failed"
[ "$(grep -vc '^field	' logs/again.txt.1.tsv)" = 3 ] || fail "the second submission ran more than the failed fields"
topmoist-fields merge -f fields.txt logs/*.tsv || fail "fields are still failing after the second submission"

echo "== every output equals the single run"
count=0
for file in "$reference"/output/*; do
  cmp -- "$file" "output/${file##*/}" || fail "output/${file##*/} differs from the single run"
  count=$((count + 1))
done
[ "$count" = 600 ] || fail "expected 600 outputs of single runs, found $count"
echo "slurm: 300 fields in array tasks equal their single runs, byte for byte"
