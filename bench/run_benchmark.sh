#!/usr/bin/env bash
# The speed and memory benchmark: tarnbek against two yardsticks, side by side in one run: the
# minimal reader (a lister written for speed alone) and the mapped reader (the file mapped, each
# record parsed with a local pointer, 1 MB blocks). Four workloads: one file of 1,000,000
# records listed to a file and to a pipe, 100 files of 10,000 records listed one by one (where
# start-up counts), and one file of 10,000,000 records; and tarnbek's peak memory on the largest.
#
# usage: bench/run_benchmark.sh [BUILD_DIR] [REPETITIONS] [CASE...]
#   BUILD_DIR holds tarnbek, minimal_reader, mapped_reader and make_signatures (default:
#   build); REPETITIONS (default 11) interleaved rounds per case, each one run of every program,
#   the order turning from round to round; CASE: million, pipe, small, large (default all).
#   On a shared machine, pin the whole run to one or two cores: taskset -c 3,4 bench/run_...
#   For each case and yardstick: the median of the rounds' CPU ratios (user + system, to the
#   millisecond) with their range, and the median wall ratio; the medians of user and system
#   time apart. Exits 1 when a target is missed: CPU ratio to the mapped reader at most 0.95 on
#   the million and the large file, 1.0 to a pipe and on the small files; peak RSS < 16 MB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
reps=${2:-11}
shift $(($# < 2 ? $# : 2))
cases=("$@")
((${#cases[@]})) || cases=(million pipe small large)

programs=(tarnbek minimal_reader mapped_reader)
for tool in "${programs[@]}" make_signatures; do
  [[ -x $build/$tool ]] || { echo "missing $build/$tool: build the project first" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }
export LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"  # tarnbek upper-cases its argument, so the names here are upper case

# Lists each file named after the program and the way out ($2: file, or pipe to cat), and
# prints the wall time, the CPU time (user + system), the user and the system time the
# listings took, in seconds: the lister's own, as the shell's `times` gives a subshell's
# children, to the millisecond (cat's is not counted).
timed() {
  local program=$1 way=$2
  shift 2
  rm -f listing.out  # not timed: dropping the last run's listing
  local start=$EPOCHREALTIME
  local cpu
  if [[ $way == pipe ]]; then
    cpu=$({ (for f in "$@"; do "$program" "$f"; done; times >&3) | cat > /dev/null; } 3>&1 | tail -1)
  else
    cpu=$( (for f in "$@"; do "$program" "$f" > listing.out; done; times) | tail -1)
  fi
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v c="$cpu" 'BEGIN {
    split(c, t, " ")
    for (i = 1; i <= 2; i++) { split(t[i], ms, /[ms]/); v[i] = ms[1] * 60 + ms[2] }
    printf "%.4f %.4f %.4f %.4f\n", e - s, v[1] + v[2], v[1], v[2] }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f to %.3f", lo, hi }'; }
column() { awk -v c="$1" '{ print $c }' "$2"; }

status=0
# One case: $1 names it, $2 is the way out, $3 the CPU target against the mapped reader, the
# rest are the files listed one by one.
compare() {
  local name=$1 way=$2 target=$3
  shift 3
  # All must list the same bytes, or the comparison means nothing.
  for f in "$@"; do
    for p in "${programs[@]}"; do "$build/$p" "$f" > "$p.out" || true; done
    for p in "${programs[@]:1}"; do
      cmp -s tarnbek.out "$p.out" || { echo "listings of $f by tarnbek and $p differ" >&2; exit 1; }
    done
  done
  for p in "${programs[@]}"; do rm -f "$p.out"; : > "$p.times"; done
  local i k
  for ((i = 0; i < reps; i++)); do  # interleaved, so all see the same machine; the order turns
    for ((k = 0; k < ${#programs[@]}; k++)); do
      local p=${programs[(i + k) % ${#programs[@]}]}
      timed "$build/$p" "$way" "$@" >> "$p.times"
    done
  done
  local tc
  tc=$(column 2 tarnbek.times | median)
  printf '%-8s tarnbek CPU median %ss (user %ss, system %ss)\n' "$name" "$tc" \
    "$(column 3 tarnbek.times | median)" "$(column 4 tarnbek.times | median)"
  # Round i of one stands beside round i of the other: the pairs' ratios of column $1.
  ratios() { paste tarnbek.times "$2.times" | awk -v c="$1" '$(c + 4) > 0 { print $c / $(c + 4) }'; }
  local p cpu
  for p in "${programs[@]:1}"; do
    cpu=$(ratios 2 "$p" | median)
    printf '         to %-14s CPU ratio %.3f (%s), wall ratio %.3f; its CPU %ss (user %ss, system %ss)\n' \
      "$p" "$cpu" "$(ratios 2 "$p" | spread)" "$(ratios 1 "$p" | median)" "$(column 2 "$p.times" | median)" \
      "$(column 3 "$p.times" | median)" "$(column 4 "$p.times" | median)"
  done
  echo "         target: CPU ratio to mapped_reader <= $target"
  awk -v r="$cpu" -v t="$target" 'BEGIN { exit !(r <= t) }' || { echo "$name: time target missed"; status=1; }
}

peak_kb() {  # peak resident set of tarnbek listing the file named by $1 to /dev/null
  /usr/bin/time -f %M -o rss.txt "$build/tarnbek" "$1" > /dev/null
  cat rss.txt
}

echo "$reps interleaved rounds per case"
for c in "${cases[@]}"; do
  case $c in
    million)
      "$build/make_signatures" --records 1000000 --seed 1 MILLION.SIG
      compare million file 0.95 MILLION.SIG
      rss=$(peak_kb MILLION.SIG)
      echo "         peak RSS ${rss} KB (target < 16384 KB)"
      ((rss < 16384)) || { echo "memory target missed"; status=1; }
      rm MILLION.SIG ;;
    pipe)
      "$build/make_signatures" --records 1000000 --seed 1 MILLION.SIG
      compare pipe pipe 1.0 MILLION.SIG
      rm MILLION.SIG ;;
    small)
      small=()
      for ((s = 0; s < 100; s++)); do
        "$build/make_signatures" --records 10000 --seed $((100 + s)) SMALL$s.SIG
        small+=(SMALL$s.SIG)
      done
      compare small file 1.0 "${small[@]}"
      rm SMALL*.SIG ;;
    large)
      "$build/make_signatures" --records 10000000 --seed 2 LARGE.SIG
      compare large file 0.95 LARGE.SIG
      rss=$(peak_kb LARGE.SIG)
      echo "         peak RSS ${rss} KB on $(stat -c %s LARGE.SIG) bytes (target < 16384 KB)"
      ((rss < 16384)) || { echo "memory target missed"; status=1; }
      rm LARGE.SIG ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
  esac
done
((status == 0)) && echo "targets met"
exit $status
