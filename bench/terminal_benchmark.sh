#!/usr/bin/env bash
# The terminal benchmark: 100,000 listing lines drawn on the PC screen in an 80x25 tmux pane,
# against `cat` of the same lines in stream form in the same pane. What counts is CPU: the
# program's user+sys plus the tmux server's (from /proc/PID/schedstat, read once the pane has
# gone quiet), in pairs of runs whose order alternates, the median of the pairs' ratios.
# Target: at most 1.2 x cat; bytes a line at most the text + 3.
#
# usage: bench/terminal_benchmark.sh [BUILD_DIR] [PAIRS]
#   BUILD_DIR holds tarnbek (default: build); PAIRS at least 11 (default 11). Prints every
#   pair, the medians and the ratio, then the bytes and write(2) calls a line of each (with
#   strace, where it is installed); exits 1 when the ratio is above 1.2.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=two_line_records.sh
source "$here/two_line_records.sh"
build=$(cd "${1:-$here/../build}" && pwd)
pairs=${2:-11}
((pairs >= 11)) || { echo "at least 11 pairs" >&2; exit 2; }
[[ -x $build/tarnbek ]] || { echo "missing $build/tarnbek: build the project first" >&2; exit 2; }
command -v tmux > /dev/null || { echo "needs tmux" >&2; exit 2; }
export LC_ALL=C.UTF-8

work=$(mktemp -d)
socket=tarnbek-bench-$$
trap 'tmux -L "$socket" kill-server 2> /dev/null || true; rm -rf "$work"' EXIT
cd "$work"

two_line_records 50000 > BENCH.SIG
"$build/tarnbek" BENCH.SIG > BENCH.TXT
lines=$(wc -l < BENCH.TXT)
[[ $lines -eq 100000 ]] || { echo "the listing has $lines lines, not 100000" >&2; exit 1; }

tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -e LC_ALL=C.UTF-8 "bash --norc --noprofile"
server=$(tmux -L "$socket" display -p '#{pid}')
serverCpu() { local ns _; read -r ns _ < "/proc/$server/schedstat"; echo "$ns"; }

# Waits until the file exists, then until the server has used under 1 ms in 200 ms: the pane
# has drawn everything it was sent.
settle() {
  for ((waited = 0; waited < 1200; waited++)); do
    [[ -e $1 ]] && break
    sleep 0.05
  done
  [[ -e $1 ]] || { echo "the pane did not finish" >&2; exit 1; }
  local before after
  after=$(serverCpu)
  for ((waited = 0; waited < 100; waited++)); do
    before=$after
    sleep 0.2
    after=$(serverCpu)
    ((after - before < 1000000)) && return
  done
}

# One run in the pane: prints the program's CPU and the server's, in nanoseconds.
run() {
  rm -f cpu done
  tmux -L "$socket" send-keys "clear; : > done" Enter
  settle done
  rm -f done
  local before
  before=$(serverCpu)
  tmux -L "$socket" send-keys "bash -c '$1; times > cpu'; : > done" Enter
  settle done
  local after
  after=$(serverCpu)
  # The second line of `times`: the children's user and system time, as 0m0.123s 0m0.045s.
  local program
  program=$(awk 'NR == 2 {
    split($1, u, /[ms]/); split($2, s, /[ms]/)
    printf "%d", ((u[1] * 60 + u[2]) + (s[1] * 60 + s[2])) * 1e9 }' cpu)
  echo "$program $((after - before))"
}

echo "100000 lines in an 80x25 tmux pane ($(tmux -V)), $pairs pairs (CPU: program + tmux server)"
: > pairs.txt
for ((p = 0; p < pairs; p++)); do
  if ((p % 2 == 0)); then
    read -r sp ss < <(run "'$build/tarnbek' BENCH.SIG")
    read -r cp cs < <(run "cat BENCH.TXT")
  else
    read -r cp cs < <(run "cat BENCH.TXT")
    read -r sp ss < <(run "'$build/tarnbek' BENCH.SIG")
  fi
  echo "$sp $ss $cp $cs" >> pairs.txt
done
awk '
  { screen[NR] = ($1 + $2) / 1e9; stream[NR] = ($3 + $4) / 1e9; ratio[NR] = screen[NR] / stream[NR]
    printf "  tarnbek %.3f s (%.3f + tmux %.3f)   cat %.3f s (%.3f + tmux %.3f)   ratio %.2f\n",
           screen[NR], $1 / 1e9, $2 / 1e9, stream[NR], $3 / 1e9, $4 / 1e9, ratio[NR] }
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    r = median(ratio, NR)
    printf "median: tarnbek %.3f s, cat %.3f s, ratio of the pairs %.2f (target at most 1.2)\n",
           median(screen, NR), median(stream, NR), r
    printf "%.2f\n", r > "ratio.txt"
  }' pairs.txt

# Bytes and write(2) calls a line, from one run of each under strace.
textBytes=$(($(wc -c < BENCH.TXT) - 2 * lines))  # the text, without the stream's CR LF
if command -v strace > /dev/null; then
  for what in tarnbek cat; do
    rm -f done
    if [[ $what == tarnbek ]]; then command="'$build/tarnbek' BENCH.SIG"; else command="cat BENCH.TXT"; fi
    tmux -L "$socket" send-keys "clear; strace -qq -e trace=write -e signal=none -o trace.$what $command; : > done" Enter
    settle done
    awk -v lines="$lines" -v text="$textBytes" -v what="$what" '
      /^write\(1,/ { calls++; sub(/.*= /, ""); bytes += $1 }
      END { printf "%s: %d write calls, %.4f a line; %.2f bytes a line (the text + %.2f)\n",
                   what, calls, calls / lines, bytes / lines, (bytes - text) / lines }' "trace.$what"
  done
else
  echo "(strace is not installed: no count of bytes and write calls)"
fi

awk '{ exit ($1 > 1.2) }' ratio.txt
