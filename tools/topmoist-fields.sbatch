#!/bin/bash
# A study on a Slurm cluster: each task of a job array runs its share of the
# field list with topmoist-fields, on all the cores of its node (in one
# process of the study engine topmoist-batch where it is installed beside
# topmoist-fields) and with the node's own scratch space. Submit it from the study's working directory
# (inputs/, output/):
#
#   n=$(wc -l < fields.txt)
#   sbatch --array=1-$(( (n + 999) / 1000 )) topmoist-fields.sbatch fields.txt 1000
#
# Options after the share are passed on to every task's topmoist-fields
# (for example --balance fao56); the share must then be given.
#
# Task k runs lines (k-1)*SHARE+1 to k*SHARE of the list (SHARE is the second
# argument, 1000 by default), so an array stays far below the cluster's
# MaxArraySize however large the study, and a single task can be submitted
# again by its number (--array=17). Each task writes its share and its job
# log under logs/ (or $TOPMOIST_FIELDS_LOGS): LIST.k.fields and LIST.k.tsv.
# Submitted again with the same list and share, a task skips what its log
# shows finished; submitted again while it still runs, it is refused, since
# a study holds its job log locked. Afterwards
#
#   topmoist-fields merge -f fields.txt --failed again.txt logs/fields.txt.*.tsv
#
# lists what failed or never ran and writes those names to again.txt, whose
# submission runs only them.
#
#SBATCH --job-name=topmoist-fields
#SBATCH --nodes=1
#SBATCH --exclusive
set -euo pipefail

list=${1:?usage: sbatch --array=1-TASKS topmoist-fields.sbatch LIST [SHARE [OPTION...]]}
share=${2:-1000}
shift $(($# < 2 ? $# : 2))
task=${SLURM_ARRAY_TASK_ID:?submit this script as a job array (sbatch --array=...)}
case $share in
  '' | *[!0-9]* | 0) echo "topmoist-fields.sbatch: not a number of fields per task: $share" >&2; exit 2 ;;
esac

logs=${TOPMOIST_FIELDS_LOGS:-logs}
mkdir -p -- "$logs"
name=$(basename -- "$list")
mine=$logs/$name.$task.fields
first=$(( (task - 1) * share + 1 ))
last=$(( task * share ))
sed -n "${first},${last}p" -- "$list" >"$mine"
if [ ! -s "$mine" ]; then
  exit 0  # the list is shorter than this task's share
fi

# All the cores that Slurm gave this task on its node.
exec topmoist-fields -j "${SLURM_CPUS_ON_NODE:-$(nproc)}" -f "$mine" --joblog "$logs/$name.$task.tsv" --resume "$@"
