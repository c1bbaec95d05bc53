#!/bin/bash
# Submits a sweep to Slurm as a job array of N shares (sweep.sbatch) and the merge
# (merge.sbatch) that runs only when every share has succeeded, and prints both job ids.
#
#   submit.sh DECK --shards N [-o BASE] [-j T] [--shares LIST] [--logs DIR] [--program PATH]
#             [-- SBATCH-OPTION...]
#
#   --shards N      number of shares (array tasks)
#   -o BASE         output base (default: DECK without .t98)
#   -j T            threads per share, and the CPUs Slurm gives each task (default 1)
#   --shares LIST   only these shares, in Slurm's array syntax (default 1-N; 3,17-19 runs
#                   failed shares again, a suffix %M runs at most M at once)
#   --logs DIR      the jobs' output: DIR/NAME.share-K.log, DIR/NAME.merge.log (default logs)
#   --program PATH  the tarnix98 the jobs run (default: tarnix98 on PATH)
#   -- ...          sbatch options for both jobs (--partition, --account, --time, ...)
#
# The jobs run in this directory (a file system the nodes share); DECK and BASE are taken
# from here. Prints "sweep job ID: ..." and "merge job ID: ...". Status 0 when both were
# submitted, 2 for a usage error, 1 when sbatch refused (nothing is left queued then).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../sweep-args.sh
source "$here/../sweep-args.sh"
usage_line="submit.sh DECK --shards N [-o BASE] [-j T] [--shares LIST] [--logs DIR] [--program PATH] [-- SBATCH-OPTION...]"

list=""
own_option() {
  [ "$1" = --shares ] || return 1
  (($# >= 2)) || usage "$1 needs a value"
  list=$2 taken=2
}
parse_sweep_args "$@"
if [ -z "$list" ]; then
  list="1-$n"
else
  [[ $list =~ ^([0-9]+(-[0-9]+)?)(,[0-9]+(-[0-9]+)?)*(%[1-9][0-9]*)?$ ]] ||
    usage "--shares needs share numbers and ranges like 3,17-19: $list"
  for k in $(tr ',-' '  ' <<<"${list%%%*}"); do
    ((10#$k >= 1 && 10#$k <= n)) || usage "--shares: share $k is not one of 1 to $n"
  done
fi
command -v sbatch >/dev/null || usage "no sbatch on PATH: is this a Slurm login node?"

mkdir -p -- "$logs"  # Slurm does not create the folder of an output file
logs=$(cd "$logs" && pwd)
name=$(basename -- "$base")
pattern=${logs//%/%%}/${name//%/%%}  # % starts a file name pattern in sbatch
export TARNIX98=$program

array=$(sbatch --parsable --job-name="tx-$name" --array="$list" --cpus-per-task="$threads" \
  --chdir="$PWD" --output="$pattern.share-%a.log" --export=ALL "${extra[@]}" \
  "$here/sweep.sbatch" "$deck" "$base" "$n") || {
  echo "submit.sh: sbatch refused the sweep; nothing was submitted" >&2
  exit 1
}
array=${array%%;*}
merge=$(sbatch --parsable --job-name="tx-merge-$name" --dependency="afterok:$array" \
  --kill-on-invalid-dep=yes --chdir="$PWD" --output="$pattern.merge.log" --export=ALL \
  "${extra[@]}" "$here/merge.sbatch" "$base" "$n") || {
  scancel "$array" || true
  echo "submit.sh: sbatch refused the merge; the sweep job $array was cancelled" >&2
  exit 1
}
merge=${merge%%;*}

echo "sweep job $array: shares $list of $n, $base.shardK-of-$n from $deck, $threads thread(s) each; logs $logs/$name.share-K.log"
echo "merge job $merge: $base from the $n shares once every share has succeeded; log $logs/$name.merge.log"
