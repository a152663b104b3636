#!/usr/bin/env bash
# The speed and memory benchmark: tarnbek against the minimal reader on a generated file of
# 1,000,000 records, side by side in one run, and tarnbek's peak memory on that file and on
# one of 5,000,000 records.
#
# usage: bench/run_benchmark.sh [BUILD_DIR] [REPETITIONS]
#   BUILD_DIR holds tarnbek, minimal_reader and make_signatures (default: build)
#   Exits 1 when a target is missed: the median of the runs' CPU ratios at most 1.5, peak RSS
#   < 16 MB.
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

# One timed run of "$@" with standard output to a new file: appends the wall time (to the
# microsecond) and the CPU time, user and system, to the file named by $out.
timed() {
  rm -f listing.out  # not timed: dropping the last run's listing
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%U %S" -o cpu.txt "$@" > listing.out
  local end=$EPOCHREALTIME
  read -r user system < cpu.txt
  awk -v s="$start" -v e="$end" -v u="$user" -v y="$system" 'BEGIN { printf "%.4f %.2f\n", e - s, u + y }' >> "$out"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v c="$1" '{ print $c }' "$2"; }

: > tarnbek.times
: > minimal.times
for ((i = 0; i < reps; i++)); do  # interleaved, so both see the same machine
  out=tarnbek.times timed "$build/tarnbek" BENCH.SIG
  out=minimal.times timed "$build/minimal_reader" BENCH.SIG
done
tw=$(column 1 tarnbek.times | median) mw=$(column 1 minimal.times | median)
tb=$(column 1 tarnbek.times | sort -n | head -1) mb=$(column 1 minimal.times | sort -n | head -1)
tc=$(column 2 tarnbek.times | median) mc=$(column 2 minimal.times | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ratio_wall=$(ratio "$tw" "$mw")
echo "wall time over $reps runs, median (best): tarnbek ${tw}s (${tb}s), minimal reader ${mw}s (${mb}s)"
echo "CPU time (user + system), median: tarnbek ${tc}s, minimal reader ${mc}s"
# The runs are interleaved, so run i of one stands beside run i of the other.
ratio_cpu=$(paste <(column 2 tarnbek.times) <(column 2 minimal.times) | awk '$2 > 0 { print $1 / $2 }' | median)
ratio_cpu=$(printf "%.2f" "$ratio_cpu")
echo "ratio tarnbek / minimal reader: wall median $ratio_wall, wall best $(ratio "$tb" "$mb"), CPU median $(ratio "$tc" "$mc"), median of the runs' CPU ratios $ratio_cpu (target <= 1.5)"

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
awk -v r="$ratio_cpu" 'BEGIN { exit !(r <= 1.5) }' || { echo "time target missed"; status=1; }
((rss < 16384 && rss_large < 16384)) || { echo "memory target missed"; status=1; }
((status == 0)) && echo "targets met"
exit $status
