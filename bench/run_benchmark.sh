#!/usr/bin/env bash
# The speed and memory benchmark: tarnbek against the minimal reader on a generated file of
# 1,000,000 records, side by side in one run, and tarnbek's peak memory on that file and on
# one of 5,000,000 records.
#
# usage: bench/run_benchmark.sh [BUILD_DIR] [REPETITIONS]
#   BUILD_DIR holds tarnbek, minimal_reader and make_signatures (default: build)
#   Exits 1 when a target is missed: time at most 2 x the minimal reader's, peak RSS < 16 MB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
reps=${2:-7}
records=1000000
large_records=5000000

for tool in tarnbek minimal_reader make_signatures; do
  [[ -x $build/$tool ]] || { echo "missing $build/$tool: build the project first" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }
export LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"  # tarnbek upper-cases its argument, so the names here are upper case

"$build/make_signatures" --records $records --seed 1 BENCH.SIG
echo "input: $records records, $(stat -c %s BENCH.SIG) bytes"

# Both must list the same bytes, or the comparison means nothing.
"$build/tarnbek" BENCH.SIG > tarnbek.out
"$build/minimal_reader" BENCH.SIG > minimal.out
cmp tarnbek.out minimal.out || { echo "listings differ" >&2; exit 1; }
echo "listing: $(stat -c %s tarnbek.out) bytes, identical for both"

seconds() {  # runs "$@" with standard output to a new file, prints the wall time in seconds
  rm -f listing.out  # not timed: dropping the last run's listing
  local start=$EPOCHREALTIME
  "$@" > listing.out
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > tarnbek.times
: > minimal.times
for ((i = 0; i < reps; i++)); do  # interleaved, so both see the same machine
  seconds "$build/tarnbek" BENCH.SIG >> tarnbek.times
  seconds "$build/minimal_reader" BENCH.SIG >> minimal.times
done
t=$(median < tarnbek.times)
m=$(median < minimal.times)
tb=$(sort -n tarnbek.times | head -1)
mb=$(sort -n minimal.times | head -1)
ratio=$(awk -v t="$t" -v m="$m" 'BEGIN { printf "%.2f", t / m }')
ratio_best=$(awk -v t="$tb" -v m="$mb" 'BEGIN { printf "%.2f", t / m }')
echo "time over $reps runs (median / best): tarnbek ${t}s / ${tb}s, minimal reader ${m}s / ${mb}s"
echo "ratio tarnbek / minimal reader: median $ratio, best $ratio_best (target <= 2)"

peak_kb() {  # peak resident set of tarnbek listing the file named by $1 to /dev/null
  /usr/bin/time -f %M -o rss.txt "$build/tarnbek" "$1" > /dev/null
  cat rss.txt
}
rss=$(peak_kb BENCH.SIG)
rm -f tarnbek.out minimal.out listing.out
"$build/make_signatures" --records $large_records --seed 2 LARGE.SIG
rss_large=$(peak_kb LARGE.SIG)
echo "peak RSS: ${rss} KB for $records records, ${rss_large} KB for $large_records records ($(stat -c %s LARGE.SIG) bytes) (target < 16384 KB)"

status=0
awk -v r="$ratio" 'BEGIN { exit !(r <= 2) }' || { echo "time target missed"; status=1; }
((rss < 16384 && rss_large < 16384)) || { echo "memory target missed"; status=1; }
((status == 0)) && echo "targets met"
exit $status
