#!/bin/bash
#SBATCH --job-name=tx-merge
#SBATCH --cpus-per-task=1
# Joins the N shares of a sweep into the files of a single run:
#
#   sbatch --dependency=afterok:ARRAY --kill-on-invalid-dep=yes merge.sbatch BASE N
#
# runs `tarnix98 merge BASE --shards N` in the job's working directory. Submitted with
# afterok on the array, it starts only when every task succeeded; it also refuses while a
# share's failure report (BASE.shardK-of-N.failed, left by sweep.sbatch) is there, and the
# program refuses a missing, foreign or damaged share: the earlier files of BASE stay as
# they were. The program is $TARNIX98, else tarnix98 on PATH.
set -u

usage() {
  echo "merge.sbatch: $1" >&2
  echo "usage: sbatch [--dependency=afterok:ARRAY] merge.sbatch BASE N" >&2
  exit 2
}

[ $# -eq 2 ] || usage "needs the output base and the number of shares"
base=$1 n=$2
[[ $n =~ ^[1-9][0-9]*$ ]] || usage "the number of shares must be a whole number from 1: $n"
program=${TARNIX98:-tarnix98}

failed=()
for ((k = 1; k <= n; k++)); do
  [ -e "$base.shard$k-of-$n.failed" ] && failed+=("$k")
done
if ((${#failed[@]})); then
  echo "merge of $base refused: shares ${failed[*]} of $n failed" \
    "(reports: $base.shardK-of-$n.failed); run them again first" >&2
  exit 1
fi

echo "merge of $n shares into $base, job ${SLURM_JOB_ID:-?} on $(hostname), in $(pwd), since $(date -Is)"
"$program" merge "$base" --shards "$n"
status=$?
if ((status != 0)); then
  echo "merge of $base failed with status $status (see the messages above)" >&2
  exit "$status"
fi
echo "merged: the files of $base, $(date -Is)"
