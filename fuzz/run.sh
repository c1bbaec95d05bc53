#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, ASan+UBSan), replays every input that once
# failed, then fuzzes for a bounded time from the seed corpus. Exits non-zero on any finding.
#   fuzz/run.sh [seconds]     default 60
set -euo pipefail
cd "$(dirname "$0")/.."
TIME=${1:-60}
BUILD=${FUZZ_BUILD:-build-fuzz}
WORK=fuzz/corpus-work/deck

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DTX_FUZZ=ON -DTX_TESTS=OFF -DTX_BENCH=OFF \
  >/dev/null
ninja -C "$BUILD" -j "${JOBS:-2}" deck_fuzz

shopt -s nullglob
regressions=(fuzz/regressions/deck/*)
if ((${#regressions[@]})); then
  echo "Replaying ${#regressions[@]} regression inputs"
  "$BUILD/deck_fuzz" -timeout=5 "${regressions[@]}"
fi

mkdir -p "$WORK" fuzz/corpus-work/artifacts
"$BUILD/deck_fuzz" -max_total_time="$TIME" -max_len=4096 -timeout=5 -print_final_stats=1 \
  -dict=fuzz/deck.dict -artifact_prefix=fuzz/corpus-work/artifacts/ "$WORK" fuzz/corpus/deck

# The plot readers (per-mode table, layer summary, index profile, field files), for a shorter
# time: PLOT_FUZZ_SECONDS, default 20.
ninja -C "$BUILD" -j "${JOBS:-2}" plot_fuzz
regressions=(fuzz/regressions/plot/*)
if ((${#regressions[@]})); then "$BUILD/plot_fuzz" -timeout=5 "${regressions[@]}"; fi
mkdir -p fuzz/corpus-work/plot
"$BUILD/plot_fuzz" -max_total_time="${PLOT_FUZZ_SECONDS:-20}" -max_len=8192 -timeout=5 \
  -print_final_stats=1 -artifact_prefix=fuzz/corpus-work/artifacts/ fuzz/corpus-work/plot \
  fuzz/corpus/plot

# The share reader (a merge of one arbitrary share file), for SHARE_FUZZ_SECONDS, default 20.
ninja -C "$BUILD" -j "${JOBS:-2}" share_fuzz
regressions=(fuzz/regressions/share/*)
if ((${#regressions[@]})); then "$BUILD/share_fuzz" -timeout=5 "${regressions[@]}"; fi
mkdir -p fuzz/corpus-work/share
"$BUILD/share_fuzz" -max_total_time="${SHARE_FUZZ_SECONDS:-20}" -max_len=16384 -timeout=5 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=fuzz/corpus-work/artifacts/ \
  fuzz/corpus-work/share fuzz/corpus/share

# The reader of the refractive-index database's pages and catalog, for a shorter time:
# MATERIALS_FUZZ_SECONDS, default 20.
ninja -C "$BUILD" -j "${JOBS:-2}" materials_fuzz
mkdir -p fuzz/corpus-work/materials
"$BUILD/materials_fuzz" -max_total_time="${MATERIALS_FUZZ_SECONDS:-20}" -max_len=8192 -timeout=5 \
  -print_final_stats=1 -artifact_prefix=fuzz/corpus-work/artifacts/ fuzz/corpus-work/materials \
  fuzz/corpus/materials
