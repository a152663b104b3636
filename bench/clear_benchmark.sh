#!/usr/bin/env bash
# The hostile-name benchmark of the screen: a name of 20,000 0Ch bytes (each clears the text
# window) drawn in an 80x255 tmux pane. Prints the bytes sent to the terminal per 0Ch and the
# run's peak memory (maximum resident set). Targets: a few bytes a row at most, under 16 MB.
#
# usage: bench/clear_benchmark.sh [BUILD_DIR]
#   BUILD_DIR holds tarnbek (default: build). Needs tmux, strace and /usr/bin/time; exits 1
#   when the peak passes 16 MB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
[[ -x $build/tarnbek ]] || { echo "missing $build/tarnbek: build the project first" >&2; exit 2; }
for tool in tmux strace /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "needs $tool" >&2; exit 2; }
done
export LC_ALL=C.UTF-8

work=$(mktemp -d)
socket=tarnbek-clears-$$
trap 'tmux -L "$socket" kill-server 2> /dev/null || true; rm -rf "$work"' EXIT
cd "$work"

clears=20000
# The magic, then record 1 named by the 0Ch bytes and record 2 after it, neither with a
# data block or conditions.
{
  printf '9g8QP2Va\0\0'
  printf '\x01\x00'
  head -c "$clears" /dev/zero | tr '\0' '\f'
  printf '\0\x01\x00\0\0\x00'
  printf '\x02\x00AFTER\0\x01\x00\0\0\x00'
} > CLEARS.SIG

tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 255 -e LC_ALL=C.UTF-8 "bash --norc --noprofile"
tmux -L "$socket" send-keys "clear; /usr/bin/time -f %M -o peak strace -qq -e trace=write -e signal=none -o trace '$build/tarnbek' CLEARS.SIG; echo \$? > status" Enter
for ((waited = 0; waited < 1200; waited++)); do
  [[ -s status ]] && break
  sleep 0.1
done
[[ -s status ]] || { echo "the run did not finish" >&2; exit 1; }
[[ $(< status) == 0 ]] || { echo "the run ended with status $(< status)" >&2; exit 1; }

awk -v clears="$clears" '/^write\(1,/ { calls++; sub(/.*= /, ""); bytes += $1 }
  END { printf "%d 0Ch at 80x255: %d bytes in %d writes to the terminal, %.2f bytes a 0Ch\n",
               clears, bytes, calls, bytes / clears }' trace
# What time reports for strace includes the largest of its children, tarnbek.
peak=$(tail -n 1 peak)
awk -v kb="$peak" 'BEGIN { printf "peak memory (largest resident set of the run and strace): %.1f MB (target under 16 MB)\n", kb / 1024 }'
((peak < 16 * 1024))
