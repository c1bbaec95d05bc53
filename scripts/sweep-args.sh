# shellcheck shell=bash
# The command line the sweep scripts share, sourced by slurm/submit.sh and parallel/sweep.sh:
#
#   DECK --shards N [-o BASE] [-j T] [--logs DIR] [--program PATH] [-- OPTION...]
#
# parse_sweep_args sets deck, base (default: DECK without .t98), n, threads (default 1), logs
# (default logs; the script creates it after its own checks), program (an absolute path;
# default tarnix98 on PATH) and extra (the words after --). A script takes options of its own
# through own_option OPTION [VALUE], which it defines: status 0 and `taken` set to the words
# it used, or 1 for an unknown option. Errors end the script with status 2 and the usage
# line in $usage_line.

usage() {
  echo "$(basename -- "$0"): $1" >&2
  echo "usage: $usage_line" >&2
  exit 2
}

parse_sweep_args() {
  deck="" base="" n="" threads=1 logs=logs program=tarnix98 extra=()
  while (($#)); do
    case $1 in
      --) shift; extra=("$@"); break ;;
      -o | -j | --shards | --logs | --program)
        (($# >= 2)) || usage "$1 needs a value"
        case $1 in
          -o) base=$2 ;; -j) threads=$2 ;; --shards) n=$2 ;; --logs) logs=$2 ;;
          --program) program=$2 ;;
        esac
        shift 2 ;;
      -*) own_option "$@" || usage "unknown option $1"; shift "$taken" ;;
      *) [ -z "$deck" ] || usage "one deck only: $1"; deck=$1; shift ;;
    esac
  done
  [ -n "$deck" ] || usage "needs a deck"
  [ -f "$deck" ] && [ -r "$deck" ] || usage "cannot read the deck $deck"
  [[ $n =~ ^[1-9][0-9]*$ ]] || usage "--shards needs a whole number from 1"
  [[ $threads =~ ^[1-9][0-9]*$ ]] || usage "-j needs a whole number from 1"
  [ -n "$base" ] || base=${deck%.t98}
  [ -d "$(dirname -- "$base")" ] ||
    usage "the folder of the output base does not exist: $(dirname -- "$base")"
  if [[ $program != */* ]]; then
    program=$(command -v -- "$program") || usage "no $program on PATH (give --program PATH)"
  fi
  [ -f "$program" ] && [ -x "$program" ] || usage "cannot run $program"
  program="$(cd "$(dirname -- "$program")" && pwd)/$(basename -- "$program")"
}
