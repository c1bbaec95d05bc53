#!/bin/bash
# Runs a sweep as N shares under GNU parallel (on this machine, or on others with parallel's
# --sshlogin) and merges them when every share has succeeded:
#
#   sweep.sh DECK --shards N [-o BASE] [-j T] [-P JOBS] [--logs DIR] [--program PATH]
#            [--resume] [-- PARALLEL-OPTION...]
#
#   --shards N      number of shares
#   -o BASE         output base (default: DECK without .t98)
#   -j T            threads per share (default 1)
#   -P JOBS         shares at once (default: the cores divided by T)
#   --logs DIR      DIR/NAME.share-K.log for each share, DIR/NAME.joblog (default logs)
#   --program PATH  the tarnix98 to run (default: tarnix98 on PATH)
#   --resume        run only the shares that failed or did not run in the last call (from
#                   the job log), then merge
#   -- ...          further GNU parallel options (--sshlogin, --workdir, ...)
#
# Status 0 when the merge wrote the files of BASE. When a share fails the others still run,
# the merge does not, the files of BASE stay as they were, and the report on stderr says
# which shares failed and how: status 1. 2 for a usage error; otherwise the merge's status.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../sweep-args.sh
source "$here/../sweep-args.sh"
usage_line="sweep.sh DECK --shards N [-o BASE] [-j T] [-P JOBS] [--logs DIR] [--program PATH] [--resume] [-- PARALLEL-OPTION...]"

jobs="" resume=()
own_option() {
  case $1 in
    --resume) resume=(--resume-failed) taken=1 ;;
    -P) (($# >= 2)) || usage "$1 needs a value"; jobs=$2 taken=2 ;;
    *) return 1 ;;
  esac
}
parse_sweep_args "$@"
[ -n "$jobs" ] || jobs=$(($(nproc) / threads > 0 ? $(nproc) / threads : 1))
[[ $jobs =~ ^[1-9][0-9]*$ ]] || usage "-P needs a whole number from 1"
command -v parallel >/dev/null || usage "GNU parallel is not installed"

mkdir -p -- "$logs"
log="$logs/$(basename -- "$base")"
joblog="$log.joblog"

# One shell command per share; parallel puts the share number in place of {}.
share=$(printf '%q ' "$program" eval "$deck" -o "$base" -j "$threads")
share+="--shard {}/$n >$(printf '%q' "$log").share-{}.log 2>&1"
status=0
seq "$n" | parallel --will-cite --jobs "$jobs" --joblog "$joblog" "${resume[@]}" "${extra[@]}" \
  "$share" || status=$?
if ((status > 100)); then  # parallel itself failed (1 to 100 count the failed shares)
  echo "sweep.sh: GNU parallel failed with status $status; nothing was merged" >&2
  exit 1
fi

# The job log has one line per run of a share, the latest last: Seq Host Starttime
# JobRuntime Send Receive Exitval Signal Command. Share K is job K (input line K).
failed=0
while read -r k code sig; do
  failed=1
  if [ "$code" = - ]; then
    how="did not run"
  elif ((sig != 0 || code > 128)); then
    ((sig != 0)) || sig=$((code - 128))
    how="stopped by signal $sig (SIG$(kill -l "$sig" 2>/dev/null))"
  else
    how="failed with status $code"
  fi
  echo "share $k of $n $how: $base.shard$k-of-$n is not complete; messages: $log.share-$k.log" >&2
done < <(awk -F'\t' -v n="$n" 'FNR > 1 { code[$1] = $7; sig[$1] = $8 }
  END {
    for (k = 1; k <= n; k++)
      if (!(k in code)) print k, "-", 0
      else if (code[k] != 0 || sig[k] != 0) print k, code[k], sig[k]
  }' "$joblog")
if ((failed || status != 0)); then
  echo "sweep.sh: not merged, the files of $base are unchanged; the same command with --resume runs the failed shares again and merges" >&2
  exit 1
fi

echo "all $n shares written; merging into $base"
"$program" merge "$base" --shards "$n"
