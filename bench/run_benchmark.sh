#!/usr/bin/env bash
# The speed and memory benchmark: tarnbek against the minimal reader, side by side in one run,
# on three workloads: one file of 1,000,000 records, 100 files of 10,000 records listed one
# by one (where start-up counts), and one file of 10,000,000 records; and tarnbek's peak
# memory on the largest.
#
# usage: bench/run_benchmark.sh [BUILD_DIR] [REPETITIONS] [CASE...]
#   BUILD_DIR holds tarnbek, minimal_reader and make_signatures (default: build); REPETITIONS
#   (default 11) interleaved pairs of runs per case; CASE: million, small, large (default all).
#   For each case: the median of the pairs' CPU ratios (user + system, to the millisecond) and
#   of their wall ratios, and the medians of user and system time apart. Exits 1 when a target
#   is missed: CPU ratio at most 1.10 on the million and on the small files, 1.15 on the large
#   file; peak RSS < 16 MB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
reps=${2:-11}
shift $(($# < 2 ? $# : 2))
cases=("$@")
((${#cases[@]})) || cases=(million small large)

for tool in tarnbek minimal_reader make_signatures; do
  [[ -x $build/$tool ]] || { echo "missing $build/$tool: build the project first" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }
export LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"  # tarnbek upper-cases its argument, so the names here are upper case

# Lists each file named after the program, each to a new file, and prints the wall time, the
# CPU time (user + system), the user and the system time the listings took, in seconds: the
# children's as the shell's `times` gives them, to the millisecond.
timed() {
  local program=$1
  shift
  rm -f listing.out  # not timed: dropping the last run's listing
  local start=$EPOCHREALTIME
  local cpu
  cpu=$( (for f in "$@"; do "$program" "$f" > listing.out; done; times) | tail -1)
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v c="$cpu" 'BEGIN {
    split(c, t, " ")
    for (i = 1; i <= 2; i++) { split(t[i], ms, /[ms]/); v[i] = ms[1] * 60 + ms[2] }
    printf "%.4f %.4f %.4f %.4f\n", e - s, v[1] + v[2], v[1], v[2] }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v c="$1" '{ print $c }' "$2"; }

status=0
# One case: $1 names it, $2 is its CPU target, the rest are the files listed one by one.
compare() {
  local name=$1 target=$2
  shift 2
  # Both must list the same bytes, or the comparison means nothing.
  for f in "$@"; do
    "$build/tarnbek" "$f" > tarnbek.out
    "$build/minimal_reader" "$f" > minimal.out
    cmp -s tarnbek.out minimal.out || { echo "listings of $f differ" >&2; exit 1; }
  done
  rm -f tarnbek.out minimal.out
  : > tarnbek.times
  : > minimal.times
  for ((i = 0; i < reps; i++)); do  # interleaved, so both see the same machine
    timed "$build/tarnbek" "$@" >> tarnbek.times
    timed "$build/minimal_reader" "$@" >> minimal.times
  done
  local tc mc cpu wall
  tc=$(column 2 tarnbek.times | median) mc=$(column 2 minimal.times | median)
  # Run i of one stands beside run i of the other: the median of the pairs' ratios of column $1.
  paired() { paste tarnbek.times minimal.times | awk -v c="$1" '$(c + 4) > 0 { print $c / $(c + 4) }' | median; }
  cpu=$(paired 2) wall=$(paired 1)
  printf '%-8s CPU ratio %.3f (target <= %s), wall ratio %.3f; CPU median tarnbek %ss, minimal reader %ss\n' \
    "$name" "$cpu" "$target" "$wall" "$tc" "$mc"
  printf '         user: median tarnbek %ss, minimal reader %ss; system: tarnbek %ss, minimal reader %ss\n' \
    "$(column 3 tarnbek.times | median)" "$(column 3 minimal.times | median)" \
    "$(column 4 tarnbek.times | median)" "$(column 4 minimal.times | median)"
  awk -v r="$cpu" -v t="$target" 'BEGIN { exit !(r <= t) }' || { echo "$name: time target missed"; status=1; }
}

peak_kb() {  # peak resident set of tarnbek listing the file named by $1 to /dev/null
  /usr/bin/time -f %M -o rss.txt "$build/tarnbek" "$1" > /dev/null
  cat rss.txt
}

echo "$reps interleaved pairs of runs per case"
for c in "${cases[@]}"; do
  case $c in
    million)
      "$build/make_signatures" --records 1000000 --seed 1 MILLION.SIG
      compare million 1.10 MILLION.SIG
      rss=$(peak_kb MILLION.SIG)
      echo "         peak RSS ${rss} KB (target < 16384 KB)"
      ((rss < 16384)) || { echo "memory target missed"; status=1; }
      rm MILLION.SIG ;;
    small)
      small=()
      for ((s = 0; s < 100; s++)); do
        "$build/make_signatures" --records 10000 --seed $((100 + s)) SMALL$s.SIG
        small+=(SMALL$s.SIG)
      done
      compare small 1.10 "${small[@]}"
      rm SMALL*.SIG ;;
    large)
      "$build/make_signatures" --records 10000000 --seed 2 LARGE.SIG
      compare large 1.15 LARGE.SIG
      rss=$(peak_kb LARGE.SIG)
      echo "         peak RSS ${rss} KB on $(stat -c %s LARGE.SIG) bytes (target < 16384 KB)"
      ((rss < 16384)) || { echo "memory target missed"; status=1; }
      rm LARGE.SIG ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
  esac
done
((status == 0)) && echo "targets met"
exit $status
