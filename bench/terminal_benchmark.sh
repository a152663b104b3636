#!/usr/bin/env bash
# The terminal benchmark: 100,000 listing lines drawn on the PC screen in an 80x25 tmux pane,
# against `cat` of the same lines in stream form in the same pane, in one run. Target: the
# screen takes at most 2 x the time of cat.
#
# usage: bench/terminal_benchmark.sh [BUILD_DIR] [REPETITIONS]
#   BUILD_DIR holds tarnbek (default: build). Prints each repetition, the medians and the
#   ratio; exits 1 when the ratio is above 2.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
reps=${2:-5}
[[ -x $build/tarnbek ]] || { echo "missing $build/tarnbek: build the project first" >&2; exit 2; }
command -v tmux > /dev/null || { echo "needs tmux" >&2; exit 2; }
export LC_ALL=C.UTF-8

work=$(mktemp -d)
socket=tarnbek-bench-$$
trap 'tmux -L "$socket" kill-server 2> /dev/null || true; rm -rf "$work"' EXIT
cd "$work"

# 50,000 records, each with one condition naming a destination offset: 100,000 lines of the
# usual two kinds.
le16() {  # a little-endian 16-bit word, without a subshell
  local low high
  printf -v low '%02x' $(($1 & 255))
  printf -v high '%02x' $((($1 >> 8) & 255))
  printf "\\x$low\\x$high"
}
{
  printf '9g8QP2Va\0\0'
  for ((i = 0; i < 50000; i++)); do
    le16 $((i % 30000))
    printf 'SIGNATURE_%06d\0\x02\x01\0\0\x01' "$i"
    le16 $((i * 7))
    printf '\x02'
    le16 $((i * 13))
    printf '\0\0\0'
  done
} > BENCH.SIG
"$build/tarnbek" BENCH.SIG > BENCH.TXT
lines=$(wc -l < BENCH.TXT)
[[ $lines -eq 100000 ]] || { echo "the listing has $lines lines, not 100000" >&2; exit 1; }

# The pane runs one script that times both, one after the other, and writes the times down.
cat > run.sh <<EOF
for ((r = 0; r < $reps; r++)); do
  start=\$EPOCHREALTIME
  "$build/tarnbek" BENCH.SIG
  middle=\$EPOCHREALTIME
  cat BENCH.TXT
  end=\$EPOCHREALTIME
  echo "\$start \$middle \$end" >> times
done
echo done > finished
sleep 60
EOF
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -e LC_ALL=C.UTF-8 "bash --norc --noprofile run.sh"
for ((waited = 0; waited < 600; waited++)); do
  [[ -e finished ]] && break
  sleep 0.5
done
[[ -e finished ]] || { echo "the pane did not finish" >&2; exit 1; }

echo "100000 lines in an 80x25 tmux pane ($(tmux -V)), $reps repetitions"
awk '
  { screen[NR] = $2 - $1; stream[NR] = $3 - $2
    printf "  tarnbek %.3f s   cat %.3f s   ratio %.2f\n", screen[NR], stream[NR], screen[NR] / stream[NR] }
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    s = median(screen, NR); c = median(stream, NR)
    printf "median: tarnbek %.3f s, cat %.3f s, ratio %.2f (target at most 2)\n", s, c, s / c
    exit (s / c > 2)
  }' times
