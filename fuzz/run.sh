#!/usr/bin/env bash
# Builds one fuzz target (the fuzz preset: clang-16, libFuzzer) and runs it for a while on its corpus.
#
#   fuzz/run.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is fuzz_listing, fuzz_names, fuzz_open, fuzz_screen or fuzz_terminal. The corpus grows in fuzz-out/TARGET/corpus
# (seeded from the project's generator on each run), and any crash, leak or timeout is written
# to fuzz-out/TARGET/artifacts. Environment:
#   FUZZ_JOBS=N     run N processes side by side on one corpus (-jobs=N -workers=N), each for
#                   SECONDS, their logs in fuzz-out/TARGET/logs, and sum their figures; default 1
#   FUZZ_BUILD=DIR  the build directory; default build-fuzz, the fuzz preset's
#   FUZZ_OUT=DIR    where corpus and artifacts go; default fuzz-out
#   FUZZ_SEEDS=DIRS more seed folders, blank-separated, read but never written
#   CXX_FUZZ=PATH   the clang++ to build with; default the fuzz preset's clang++-16
# The exit status is libFuzzer's: 0 when nothing was found.
set -euo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
target="$1"
seconds="$2"
shift 2
case "$target" in
  fuzz_listing) options=(-dict=fuzz/signature.dict) ;;
  fuzz_names) options=(-dict=fuzz/names.dict -max_len=70000) ;;
  fuzz_open) options=(-dict=fuzz/names.dict -max_len=4096) ;;
  fuzz_screen) options=(-max_len=4096) ;;
  fuzz_terminal) options=(-max_len=4096) ;;
  *) echo "run.sh: unknown target $target (fuzz_listing, fuzz_names, fuzz_open, fuzz_screen, fuzz_terminal)" >&2; exit 2 ;;
esac

cd "$(dirname "$0")/.."
root="$(pwd)"
build="$(realpath -m "${FUZZ_BUILD:-build-fuzz}")"
out="$(realpath -m "${FUZZ_OUT:-fuzz-out}")/$target"
jobs="${FUZZ_JOBS:-1}"
options=("${options[@]/#-dict=/-dict=$root/}")

if [ ! -f "$build/CMakeCache.txt" ]; then
  configure=(--preset fuzz -B "$build")
  [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null && configure+=(-G Ninja)
  [ -n "${CXX_FUZZ:-}" ] && configure+=(-DCMAKE_CXX_COMPILER="$CXX_FUZZ")
  cmake "${configure[@]}" >/dev/null
fi
cmake --build "$build" --target "$target" fuzz_seeds -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null

seeds=("$build/fuzz/seeds/${target#fuzz_}")
for more in ${FUZZ_SEEDS:-}; do seeds+=("$(realpath "$more")"); done
mkdir -p "$out/corpus" "$out/artifacts"
# A small quarantine keeps ASan finding use after free while sparing fresh pages each run.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=32:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
run=("$build/fuzz/$target" "${options[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560
     -print_final_stats=1 -artifact_prefix="$out/artifacts/")

if [ "$jobs" -le 1 ]; then
  # The first finding ends the run with libFuzzer's failure status.
  exec "${run[@]}" "$@" "$out/corpus" "${seeds[@]}"
fi

rm -rf "$out/logs"
mkdir -p "$out/logs"
status=0
(cd "$out/logs" && "${run[@]}" -jobs="$jobs" -workers="$jobs" "$@" "$out/corpus" "${seeds[@]}" >/dev/null 2>&1) || status=$?
executions=$(cat "$out"/logs/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s+=$1} END {print s+0}')
coverage=$(cat "$out"/logs/fuzz-*.log | sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p' | sort -n -k1,1 -k2,2 | tail -n 1)
findings=$(find "$out/artifacts" -type f | wc -l)
leaks=$(cat "$out"/logs/fuzz-*.log | grep -c 'ERROR: LeakSanitizer' || true)
timeouts=$(find "$out/artifacts" -type f -name 'timeout-*' | wc -l)
echo "$target: $jobs jobs x ${seconds}s: executions $executions, cov/ft ${coverage:-? ?}, corpus $(ls "$out/corpus" | wc -l)," \
     "findings $findings (timeouts $timeouts), leaks $leaks"
[ "$findings" -eq 0 ] && [ "$status" -eq 0 ] || { echo "$target: see $out/artifacts and $out/logs" >&2; exit 1; }
