#!/usr/bin/env bash
# The job scripts users submit, run as they run them: scripts/slurm on a real single-node
# Slurm cluster started here (munged, slurmctld, slurmd under a temporary folder, two CPUs)
# and scripts/parallel under GNU parallel. For each: a KGSS=4 sweep as 4 shares and their
# merge gives byte for byte the files of a single run; a share killed on purpose (SIGKILL,
# as the kernel kills a program out of memory) stops the merge, leaves a report naming the
# share, and leaves the earlier files and the other shares alone; running the failed share
# again completes the set.
#
#   bash tests/slurm/run.sh          from the project root, after a build (build/tarnix98)
#
# Status 0 when everything held; 1 otherwise. A stage whose packages (slurm-wlm and munge,
# or parallel) are missing and cannot be installed is skipped with a message. Every daemon
# started here is stopped on the way out, also on failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
PROG=$ROOT/build/tarnix98
LIMIT=${TX_SLURM_WAIT:-120}  # seconds any one wait may take

fail() {
  echo "tests/slurm: FAILED: $*" >&2
  exit 1
}
note() { echo "tests/slurm: $*"; }

[ -x "$PROG" ] || fail "no $PROG: build the program first (./tx test, or cmake and ninja -C build)"

TMP=$(mktemp -d /tmp/tx-slurm.XXXXXX)
chmod 755 "$TMP"  # munged wants its socket's folder open to everyone
DAEMONS=()        # pids of the daemons started here, last started last
JOBS=()           # Slurm jobs submitted here

cleanup() {
  local rc=$?
  set +e
  if ((${#JOBS[@]})); then
    timeout 10 scancel "${JOBS[@]}" 2>/dev/null
    local t
    for ((t = 0; t < 40; t++)); do
      [ -z "$(timeout 10 squeue -h -j "$(IFS=,; echo "${JOBS[*]}")" 2>/dev/null)" ] && break
      sleep 0.25
    done
  fi
  stop_daemons
  if ((rc != 0)); then
    for f in "$TMP"/*/logs/*.log "$TMP"/cluster/*.log; do
      [ -f "$f" ] && { echo "----- $f"; tail -n 30 "$f"; }
    done >&2
  fi
  rm -rf "$TMP"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

stop_daemons() {  # newest first: slurmd, slurmctld, munged
  local i pid t
  for ((i = ${#DAEMONS[@]} - 1; i >= 0; i--)); do
    pid=${DAEMONS[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for ((t = 0; t < 40; t++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.25
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  DAEMONS=()
}

# The packages of a stage: present, or installed now where this is possible.
have() { # command...
  local c
  for c in "$@"; do command -v "$c" >/dev/null || return 1; done
}
ensure() { # package... -- command...
  local pkgs=()
  while [ "$1" != -- ]; do pkgs+=("$1"); shift; done
  shift
  have "$@" && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    note "installing ${pkgs[*]}"
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${pkgs[@]}"; } \
      >"$TMP/apt.log" 2>&1 || true
  fi
  have "$@"
}

# Files: the output set of BASE in DIR (no shares, reports or logs) and its fingerprint.
# (A file set may keep files of an earlier deck that the new one no longer writes.)
outputs() { # dir base
  (cd "$1" && find . -maxdepth 1 -type f -name "$2.*" ! -name '*.shard*' ! -name '*.t98' |
    sort)
}
fingerprint() { # dir base: name, size, checksum and modification time of every output file
  local f
  for f in $(outputs "$1" "$2"); do
    (cd "$1" && stat -c '%n %s %Y.%y' "$f" && cksum <"$f")
  done
}
same_files() { # dir ref base: every output file of REF is in DIR, byte for byte
  local f files
  files=$(outputs "$2" "$3")
  [ -n "$files" ] || fail "the single run in $2 wrote no files"
  for f in $files; do
    cmp -s "$1/$f" "$2/$f" || fail "$1/$f is missing or differs from the file of the single run"
  done
}

# Decks: the first is the dqw example (a 3 x 3 sweep, KGSS=4); the second sweeps finer
# (201 x 11 points) without the listing and the fields, so that a share runs long enough to
# be killed on its way and its files stay small.
make_decks() { # dir
  cp examples/dqw_sweep.t98 "$1/first.t98"
  sed -e '/^LOOPZ1 /s/ZINC=0.01 /ZINC=0.0001 /' -e '/^LOOPX1 /s/XINC=0.05 /XINC=0.01 /' \
    -e '/^CASE /s/NFPLT=1 FFPLT=1/NFPLT=0 FFPLT=0/' -e '/^OUTPUT MODTAB=1/a OUTPUT MODOUT=0' \
    examples/dqw_sweep.t98 >"$1/second.t98"
  [ "$(diff "$1/first.t98" "$1/second.t98" | grep -c '^>')" = 4 ] ||
    fail "examples/dqw_sweep.t98 changed: the second deck needs a new recipe"
  local d
  for d in first second; do
    mkdir -p "$1/ref-$d"
    cp "$1/$d.t98" "$1/ref-$d/sweep.t98"
    (cd "$1/ref-$d" && timeout "$LIMIT" "$PROG" eval sweep.t98 -o run -j 1 2>/dev/null) ||
      fail "the single run of the $d deck failed"
  done
}

# A stand-in for the program that runs it, but at the first progress line (a tenth of the
# points done) of the share named in TX_KILL_SHARE (K/N) kills it with SIGKILL, and of the
# share named in TX_CANCEL_SHARE cancels its own Slurm task (scancel); messages pass on.
# The share to cancel is stopped first (SIGSTOP), so that it cannot end before the cancel
# reaches it; Slurm sends SIGCONT with the SIGTERM.
make_killer() { # path
  cat >"$1" <<'EOF'
#!/bin/bash
case " $* " in
  *" --shard $TX_KILL_SHARE "*) stop=kill ;;
  *" --shard ${TX_CANCEL_SHARE:-none} "*) stop=cancel ;;
  *) exec "$TX_REAL_PROGRAM" "$@" ;;
esac
fifo=$(mktemp -u "${TMPDIR:-/tmp}/tx-kill.XXXXXX")
mkfifo "$fifo"
"$TX_REAL_PROGRAM" "$@" 2>"$fifo" &
pid=$!
while IFS= read -r line; do
  printf '%s\n' "$line" >&2
  if [ -n "$stop" ] && [[ $line =~ ^[0-9]+/[0-9]+\ points ]]; then
    if [ "$stop" = kill ]; then
      kill -KILL "$pid"
    else
      kill -STOP "$pid"
      scancel "${SLURM_ARRAY_JOB_ID}_$SLURM_ARRAY_TASK_ID"
    fi
    stop=""
  fi
done <"$fifo"
rm -f "$fifo"
wait "$pid"
EOF
  chmod +x "$1"
}

# After a failed rerun of the second deck on top of the merged first: the merged files are
# those of before (same bytes and times), the shares that ran are written, and a share killed
# outright left no share file. (One stopped by SIGTERM ends its file early, as incomplete.)
check_untouched() { # dir before-fingerprint since-marker "shares written" "share killed"
  [ "$(fingerprint "$1" run)" = "$2" ] || fail "the earlier merged files of run changed"
  same_files "$1" "$1/../ref-first" run
  local k
  for k in $4; do
    [ "$1/run.shard$k-of-4" -nt "$3" ] || fail "share $k of the rerun is missing"
  done
  ! [ "$1/run.shard$5-of-4" -nt "$3" ] || fail "the killed share $5 left a share file"
}

#################################################################### command lines refused
# Each with status 2 and its message, before anything is submitted, run or created.
refusals() {
  local w=$TMP/refusals cmd want words vars rc err
  mkdir -p "$w"
  cd "$w"
  cp "$ROOT/examples/dqw_sweep.t98" sweep.t98
  while IFS='|' read -r cmd want; do
    [ -n "$cmd" ] || continue
    read -ra words <<<"${cmd//@PROG/$PROG}"
    vars=()
    while [[ ${words[0]} == *=* ]]; do vars+=("${words[0]}"); words=("${words[@]:1}"); done
    rc=0
    err=$(env -u SLURM_ARRAY_TASK_ID "${vars[@]}" bash "$ROOT/scripts/${words[0]}" \
      "${words[@]:1}" 2>&1 >/dev/null) || rc=$?
    ((rc == 2)) && grep -qF -- "$want" <<<"$err" ||
      fail "scripts/$cmd: status $rc, not 2 with \"$want\": $err"
  done <<'EOF'
slurm/submit.sh|needs a deck
slurm/submit.sh missing.t98 --shards 4|cannot read the deck missing.t98
slurm/submit.sh sweep.t98 --shards 0|--shards needs a whole number from 1
slurm/submit.sh sweep.t98 --shards 4 -j two|-j needs a whole number from 1
slurm/submit.sh sweep.t98 --shards 4 -o nowhere/run|the folder of the output base does not exist
slurm/submit.sh sweep.t98 --shards 4 --program ./none|cannot run ./none
slurm/submit.sh sweep.t98 --shards 4 --bogus|unknown option --bogus
slurm/submit.sh sweep.t98 --shards 4 --program @PROG --shares 0-3|share 0 is not one of 1 to 4
slurm/submit.sh sweep.t98 --shards 4 --program @PROG --shares 2,5|share 5 is not one of 1 to 4
slurm/submit.sh sweep.t98 --shards 4 --program @PROG --shares 1-|share numbers and ranges
parallel/sweep.sh sweep.t98 --shards 4 --program @PROG -P 0|-P needs a whole number from 1
SLURM_ARRAY_TASK_ID=5 slurm/sweep.sbatch sweep.t98 run 4|array task 5 is not a share of 1 to 4
SLURM_ARRAY_TASK_ID=0 slurm/sweep.sbatch sweep.t98 run 4|submit it with --array=1-4
slurm/sweep.sbatch sweep.t98 run 4|not a task of a job array
slurm/sweep.sbatch sweep.t98 run|needs the deck, the output base and the number of shares
slurm/merge.sbatch run four|the number of shares must be a whole number from 1: four
EOF
  [ "$(ls -A)" = sweep.t98 ] || fail "a refused command line left files: $(ls -A)"
  note "refused command lines: status 2, a message, nothing submitted or written"
  cd "$ROOT"
}

#################################################################### GNU parallel
psweep() { # options...: the sweep of sweep.t98 as 4 shares, 2 at once; out.txt, err.txt
  timeout -k 5 "$LIMIT" "$ROOT/scripts/parallel/sweep.sh" sweep.t98 --shards 4 -o run -P 2 "$@" \
    >out.txt 2>err.txt
}

parallel_stage() {
  local w=$TMP/parallel t0 before
  mkdir -p "$w"
  make_decks "$TMP"
  cd "$w"
  cp ../first.t98 sweep.t98
  t0=$SECONDS
  psweep --program "$PROG" || fail "parallel: the sweep failed: $(cat err.txt)"
  same_files . ../ref-first run
  note "parallel: 4 shares and the merge of a 3 x 3 sweep equal the single run ($((SECONDS - t0)) s)"

  before=$(fingerprint . run)
  touch since
  sleep 1  # file times in whole seconds
  cp ../second.t98 sweep.t98
  t0=$SECONDS
  local rc=0
  psweep --program "$TMP/killer" || rc=$?
  ((rc == 1)) || fail "parallel: a killed share gave status $rc, not 1: $(cat err.txt)"
  grep -q '^share 3 of 4 stopped by signal 9 (SIGKILL): run.shard3-of-4 is not complete' err.txt ||
    fail "parallel: no report of the killed share 3: $(cat err.txt)"
  ! grep -q '^share [124] ' err.txt || fail "parallel: shares that succeeded reported: $(cat err.txt)"
  ! grep -q merging out.txt || fail "parallel: merged after a failed share"
  check_untouched . "$before" since "1 2 4" 3
  note "parallel: share 3 killed: reported, not merged, earlier files unchanged ($((SECONDS - t0)) s)"

  t0=$SECONDS
  touch since
  sleep 1
  psweep --program "$PROG" --resume || fail "parallel: --resume failed: $(cat err.txt)"
  same_files . ../ref-second run
  [ "run.shard3-of-4" -nt since ] && ! [ "run.shard1-of-4" -nt since ] ||
    fail "parallel: --resume did not run share 3 alone"
  note "parallel: --resume ran share 3 again and merged the second sweep ($((SECONDS - t0)) s)"
  cd "$ROOT"
}

#################################################################### Slurm
free_port() { # a TCP port nobody on this machine uses, other than those given
  local used p h tries
  used=" $*"
  for h in $(awk 'FNR > 1 { n = split($2, a, ":"); print a[n] }' /proc/net/tcp /proc/net/tcp6 \
    2>/dev/null); do
    used+=" $((16#$h))"
  done
  used+=" "
  for ((tries = 0; tries < 100; tries++)); do
    p=$((20000 + RANDOM % 12000))  # below the range of outgoing connections
    [[ $used == *" $p "* ]] || { echo "$p"; return; }
  done
  fail "no free TCP port found"
}

start_cluster() { # dir: munged, slurmctld and slurmd on free ports; SLURM_CONF set
  local c=$1 host user ctld_port node_port attempt t
  host=$(hostname -s)
  user=$(id -un)  # root in CI
  mkdir -p "$c"
  dd if=/dev/urandom of="$c/munge.key" bs=1024 count=1 status=none
  chmod 600 "$c/munge.key"
  munged -F --socket="$c/munge.sock" --key-file="$c/munge.key" --pid-file="$c/munged.pid" \
    --log-file="$c/munged.log" --seed-file="$c/munged.seed" 2>>"$c/munged.log" &
  DAEMONS+=($!)
  for ((t = 0; t < 40; t++)); do
    [ -S "$c/munge.sock" ] && break
    sleep 0.25
  done
  [ -S "$c/munge.sock" ] || fail "munged did not start: $(tail -n 3 "$c/munged.log")"

  export SLURM_CONF=$c/slurm.conf
  : >"$c/plugstack.conf"
  # A port taken between the choice and the start makes slurmctld fail: choose again.
  for ((attempt = 1; attempt <= 3; attempt++)); do
    ctld_port=$(free_port)
    node_port=$(free_port "$ctld_port")
    rm -rf "$c/state" "$c/spool"
    mkdir -p "$c/state" "$c/spool"
    cat >"$SLURM_CONF" <<EOF
ClusterName=txtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$c/munge.sock
StateSaveLocation=$c/state
SlurmdSpoolDir=$c/spool
SlurmctldPidFile=$c/slurmctld.pid
SlurmdPidFile=$c/slurmd.pid
SlurmctldLogFile=$c/slurmctld.log
SlurmdLogFile=$c/slurmd.log
PlugStackConfig=$c/plugstack.conf
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
MinJobAge=600
NodeName=$host NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=tx Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
    slurmctld -D -f "$SLURM_CONF" >>"$c/slurmctld.out" 2>&1 &
    DAEMONS+=($!)
    slurmd -D -f "$SLURM_CONF" >>"$c/slurmd.out" 2>&1 &
    DAEMONS+=($!)
    for ((t = 0; t < 120; t++)); do
      timeout 5 sinfo -h -o %t 2>/dev/null | grep -qx idle && return 0
      kill -0 "${DAEMONS[-1]}" 2>/dev/null && kill -0 "${DAEMONS[-2]}" 2>/dev/null || break
      sleep 0.25
    done
    note "Slurm did not come up on ports $ctld_port and $node_port (attempt $attempt)"
    local munge=${DAEMONS[0]}
    DAEMONS=("${DAEMONS[@]:1}")
    stop_daemons
    DAEMONS=("$munge")
  done
  fail "slurmctld and slurmd did not start: $(tail -n 5 "$c/slurmctld.log" "$c/slurmd.log" 2>&1)"
}

# One line per job record: JOBID[_TASK] STATE REASON EXITCODE.
job_states() { # job ids...
  local j
  for j in "$@"; do
    timeout 10 scontrol -o show job "$j" | awk '{
      for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = substr($i, length(kv[1]) + 2) }
      id = v["JobId"]; if (v["ArrayTaskId"] != "") id = v["ArrayJobId"] "_" v["ArrayTaskId"]
      print id, v["JobState"], v["Reason"], v["ExitCode"] }'
  done | sort
}
wait_jobs() { # job ids...: until none is pending or running
  local deadline=$((SECONDS + LIMIT))
  local busy=' (PENDING|RUNNING|CONFIGURING|COMPLETING|REQUEUED|SUSPENDED) '
  while job_states "$@" | grep -Eq "$busy"; do
    ((SECONDS < deadline)) || fail "slurm: jobs $* still not done after $LIMIT s: $(job_states "$@")"
    sleep 0.25
  done
}
submit() { # submit.sh arguments...: sets SWEEP and MERGE to the job ids
  local out
  out=$(timeout 30 "$ROOT/scripts/slurm/submit.sh" "$@") || fail "slurm: submit.sh $* failed"
  SWEEP=$(awk '$1 == "sweep" && $2 == "job" { sub(":", "", $3); print $3 }' <<<"$out")
  MERGE=$(awk '$1 == "merge" && $2 == "job" { sub(":", "", $3); print $3 }' <<<"$out")
  [[ $SWEEP =~ ^[0-9]+$ && $MERGE =~ ^[0-9]+$ ]] || fail "slurm: no job ids from submit.sh: $out"
  JOBS+=("$SWEEP" "$MERGE")
}
wait_file() { # path
  local deadline=$((SECONDS + LIMIT))
  until [ -e "$1" ]; do
    ((SECONDS < deadline)) || fail "slurm: no $1 after $LIMIT s"
    sleep 0.25
  done
}
# Waits for the jobs of the last submit and checks them against "TASKS STATE REASON EXITCODE"
# lines (glob patterns: the exit code of a cancelled task is the script's, or 0:0 when Slurm
# records the cancel last).
settle() {
  local spec tasks rest k want="" got
  wait_jobs "$SWEEP" "$MERGE"
  for spec in "$@"; do  # TASKS: array tasks as in 1,2,4, or merge
    read -r tasks rest <<<"$spec"
    if [ "$tasks" = merge ]; then
      want+="$MERGE $rest"$'\n'
    else
      for k in ${tasks//,/ }; do want+="${SWEEP}_$k $rest"$'\n'; done
    fi
  done
  want=$(sort <<<"$want" | sed '/^$/d')
  got=$(job_states "$SWEEP" "$MERGE")
  # shellcheck disable=SC2053
  [[ $got == $want ]] || fail "slurm: job states
$got
expected
$want"
}

slurm_stage() {
  local w=$TMP/slurm t0 before
  mkdir -p "$w"
  [ -f "$TMP/first.t98" ] || make_decks "$TMP"
  t0=$SECONDS
  start_cluster "$TMP/cluster"
  note "slurm: munged, slurmctld and slurmd up ($((SECONDS - t0)) s)"
  cd "$w"
  cp ../first.t98 sweep.t98

  t0=$SECONDS
  submit sweep.t98 --shards 4 -o run --program "$PROG"
  settle "1,2,3,4 COMPLETED None 0:0" "merge COMPLETED None 0:0"
  same_files . ../ref-first run
  grep -q '^merged: the files of run' logs/run.merge.log || fail "slurm: no merge log"
  note "slurm: a 4-task array and the merge of a 3 x 3 sweep equal the single run ($((SECONDS - t0)) s)"

  before=$(fingerprint . run)
  touch since
  sleep 1
  cp ../second.t98 sweep.t98
  rm logs/run.merge.log
  t0=$SECONDS
  TX_CANCEL_SHARE=4/4 submit sweep.t98 --shards 4 -o run --program "$TMP/killer"
  settle "1,2 COMPLETED None 0:0" "3 FAILED NonZeroExitCode 137:0" "4 CANCELLED None *:0" \
    "merge CANCELLED DependencyNeverSatisfied 0:0"
  ! [ -e logs/run.merge.log ] || fail "slurm: the merge ran after a failed share"
  local k how report
  for k in 3 4; do
    how=("" "" "" "signal 9 (SIGKILL)" "signal 15 (SIGTERM)")
    report=run.shard$k-of-4.failed
    wait_file "$report"  # a cancelled task may still be ending
    grep -q "^share $k of 4 stopped by ${how[k]}: run.shard$k-of-4 is not complete" "$report" &&
      grep -q "^job ${SWEEP}_$k on " "$report" && grep -q "run.share-$k.log" "$report" &&
      [ "$(wc -l <"$report")" = 4 ] ||
      fail "slurm: the report of share $k: $(cat "$report")"
    grep -q "report: $report" "logs/run.share-$k.log" || fail "slurm: no report in the log of $k"
  done
  [ "$(echo run.shard*.failed)" = "run.shard3-of-4.failed run.shard4-of-4.failed" ] ||
    fail "slurm: reports of shares that succeeded"
  check_untouched . "$before" since "1 2" 3
  note "slurm: share 3 killed, 4 cancelled: reported, no merge, earlier files kept ($((SECONDS - t0)) s)"
  sed 's/^/    /' run.shard3-of-4.failed run.shard4-of-4.failed

  # The merge refuses while the report is there, also when submitted without afterok.
  local rc=0
  TARNIX98=$PROG bash "$ROOT/scripts/slurm/merge.sbatch" run 4 2>err.txt || rc=$?
  ((rc == 1)) && grep -q 'merge of run refused: shares 3 4 of 4 failed' err.txt ||
    fail "slurm: merge.sbatch with a report: status $rc: $(cat err.txt)"

  t0=$SECONDS
  touch since
  sleep 1
  submit sweep.t98 --shards 4 -o run --shares 3-4 -j 2 --program "$PROG"
  settle "3,4 COMPLETED None 0:0" "merge COMPLETED None 0:0"
  ! compgen -G 'run.shard*.failed' >/dev/null || fail "slurm: reports stayed after success"
  same_files . ../ref-second run
  ! [ run.shard1-of-4 -nt since ] || fail "slurm: --shares 3-4 ran share 1"
  grep -q -- "-j 2 --shard 3/4$" logs/run.share-3.log || fail "slurm: share 3 did not get 2 CPUs"
  note "slurm: shares 3 and 4 again (--shares 3-4 -j 2), merged: the second sweep ($((SECONDS - t0)) s)"
  cd "$ROOT"
}

make_killer "$TMP/killer"
export TX_KILL_SHARE=3/4 TX_REAL_PROGRAM=$PROG
t_all=$SECONDS
refusals
if ensure parallel -- parallel; then
  parallel_stage
else
  note "SKIPPED the GNU parallel stage: the package parallel is not installed and cannot be installed here"
fi
if ensure slurm-wlm munge -- munged slurmctld slurmd sbatch scontrol squeue sinfo scancel; then
  slurm_stage
else
  note "SKIPPED the Slurm stage: slurm-wlm and munge are not installed and cannot be installed here"
fi
note "done in $((SECONDS - t_all)) s"
