#!/bin/bash
# A regional run on a Slurm cluster: a dask scheduler on the job's first node,
# dask workers on every node of the job (one process of one thread a core),
# and topmoist-grid on the first node, run on them. Submit it from a folder
# that every node sees under the same name, holding the inputs and the output;
# everything after the script's name goes to topmoist-grid:
#
#   sbatch --nodes=4 topmoist-grid.sbatch weather.nc fields.nc -o soil-water.zarr --option 4
#
# Every node needs topmoist-grid's Python packages and the module topmoist
# (the same installation, or PYTHONPATH exported to the job). The scheduler
# writes its address to a hidden file in the submission folder, which is
# removed with the scheduler and the workers when the tool ends, in every
# outcome; the job ends with the tool's exit status.
#
#SBATCH --job-name=topmoist-grid
#SBATCH --nodes=2
#SBATCH --exclusive
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: sbatch [--nodes=N] topmoist-grid.sbatch WEATHER PARAMS -o OUT [OPTIONS]" >&2
  exit 2
fi
job=${SLURM_JOB_ID:?submit this script with sbatch}
folder=${SLURM_SUBMIT_DIR:-$PWD}
address_file=$folder/.topmoist-grid-$job.json

started=()
stop() {
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -f -- "$address_file"
}
trap stop EXIT

# Port 0: the system gives the scheduler a free port, so that two jobs on a
# node never meet.
first=$(scontrol show hostnames "$SLURM_JOB_NODELIST" | head -n 1)
srun --overlap --nodes=1 --ntasks=1 --nodelist="$first" \
  dask-scheduler --port 0 --no-dashboard --scheduler-file "$address_file" &
started+=("$!")
for _ in $(seq 600); do
  [ -s "$address_file" ] && break
  sleep 0.1
done
if [ ! -s "$address_file" ]; then
  echo "topmoist-grid.sbatch: the scheduler did not start within a minute" >&2
  exit 1
fi
srun --overlap --nodes="$SLURM_JOB_NUM_NODES" --ntasks-per-node=1 \
  dask-worker --scheduler-file "$address_file" --nworkers "${SLURM_CPUS_ON_NODE:-$(nproc)}" \
  --nthreads 1 --no-dashboard --local-directory "${TMPDIR:-/tmp}" &
started+=("$!")

address=$(/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["address"])' \
  "$address_file")
status=0
topmoist-grid "$@" --scheduler "$address" || status=$?
exit "$status"
