#!/bin/bash
#SBATCH --job-name=tx-sweep
#SBATCH --cpus-per-task=1
# One share of a sweep, as one task of a Slurm job array:
#
#   sbatch --array=1-N [--cpus-per-task=T] sweep.sbatch DECK BASE N
#
# Task K runs `tarnix98 eval DECK -o BASE -j T --shard K/N` in the job's working directory
# (where sbatch was called, or --chdir) and writes BASE.shardK-of-N. submit.sh submits the
# array and the merge that waits for it. The program is $TARNIX98, else tarnix98 on PATH.
#
# A task that fails exits with the program's status, so the merge (afterok) never runs, and
# leaves the report BASE.shardK-of-N.failed: which share, which job and node, how it ended.
# The report goes when the share is run again and succeeds; merge.sbatch refuses to merge
# while one is there. A failed task never touches the other shares or an earlier merge.
set -u

usage() {
  echo "sweep.sbatch: $1" >&2
  echo "usage: sbatch --array=1-N [--cpus-per-task=T] sweep.sbatch DECK BASE N" >&2
  exit 2
}

[ $# -eq 3 ] || usage "needs the deck, the output base and the number of shares"
deck=$1 base=$2 n=$3
[[ $n =~ ^[1-9][0-9]*$ ]] || usage "the number of shares must be a whole number from 1: $n"
k=${SLURM_ARRAY_TASK_ID:-}
[ -n "$k" ] || usage "not a task of a job array (submit it with --array=1-$n)"
[[ $k =~ ^[0-9]+$ ]] && ((10#$k >= 1 && 10#$k <= n)) ||
  usage "array task $k is not a share of 1 to $n (submit it with --array=1-$n)"
k=$((10#$k))
threads=${SLURM_CPUS_PER_TASK:-1}
program=${TARNIX98:-tarnix98}
share="$base.shard$k-of-$n"
report="$share.failed"
job="${SLURM_ARRAY_JOB_ID:-?}_$k"
command=("$program" eval "$deck" -o "$base" -j "$threads" --shard "$k/$n")

# Slurm sends SIGTERM to every process of a cancelled or timed-out task; the program stops
# at the next point and ends its share unfinished. The shell waits for it and reports.
trap ':' TERM INT HUP

echo "share $k of $n, job $job on $(hostname), in $(pwd), since $(date -Is)"
echo "${command[*]}"
"${command[@]}"
status=$?
if ((status == 0)); then
  rm -f -- "$report"
  echo "share $k of $n written: $share, $(date -Is)"
  exit 0
fi

if ((status > 128)); then
  how="stopped by signal $((status - 128)) (SIG$(kill -l $((status - 128)) 2>/dev/null))"
else
  how="failed with status $status"
fi
log=$(timeout 10 scontrol show job "$job" 2>/dev/null | sed -n 's/^ *StdOut=//p' | head -n 1)
[ -n "$log" ] || log="the output file of job $job"
{
  echo "share $k of $n $how: $share is not complete"
  echo "job $job on $(hostname), $(date -Is), in $(pwd)"
  echo "command: ${command[*]}"
  echo "messages: $log"
} >"$report.tmp" && mv -f -- "$report.tmp" "$report"
echo "share $k of $n $how; the merge will not run; report: $report" >&2
exit "$status"
