#!/usr/bin/env bash
# The console benchmark: tarnbek.exe draws a listing on wine's console in an 80x25 tmux pane,
# against the yardstick (console_yardstick.exe, two console calls a line) drawing the same
# lines, in the same console, interleaved rounds. Target: at most 1.1 x the yardstick, in a
# buffer no taller than the window and in one shorter than the listing.
#
# usage: bench/console_benchmark.sh [WINDOWS_TESTS_BUILD] [ROUNDS] [RECORDS]
#   The build folder of the windows-tests preset (default: build-windows-tests), which holds
#   tarnbek.exe, console_yardstick.exe and its wine prefix. Prints each round, the medians and
#   the ratios; exits 1 when a ratio is above 1.1. TARNBEK_EXE names another tarnbek.exe to time
#   (an older build, for comparison).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=two_line_records.sh
source "$here/two_line_records.sh"
build=$(cd "${1:-$here/../build-windows-tests}" && pwd)
rounds=${2:-13}
records=${3:-5000}
wine=$build/wine/run_under_wine
exe=${TARNBEK_EXE:-$build/tarnbek.exe}
for f in "$exe" "$build/console_yardstick.exe" "$wine" "$build/wine/wine_server"; do
  [[ -e $f ]] || { echo "missing $f: build the windows-tests preset first" >&2; exit 2; }
done
command -v tmux > /dev/null || { echo "needs tmux" >&2; exit 2; }
export LC_ALL=C.UTF-8

work=$(mktemp -d)
socket=tarnbek-console-bench-$$
"$build/wine/wine_server" start
trap 'tmux -L "$socket" kill-server 2> /dev/null || true; "$build/wine/wine_server" stop; rm -rf "$work"' EXIT
cd "$work"

two_line_records "$records" > BENCH.SIG
"$wine" "$exe" BENCH.SIG > BENCH.TXT
lines=$(wc -l < BENCH.TXT)
[[ $lines -eq $((2 * records)) ]] || { echo "the listing has $lines lines, not $((2 * records))" >&2; exit 1; }

# One wine console in the pane: the yardstick runs both as its children, round after round.
# The second pass gives the console a buffer of 1,000 rows, shorter than the listing.
cat > run.sh <<EOF
'$wine' '$build/console_yardstick.exe' --rounds $rounds Z:$work/window.times BENCH.TXT '$exe' BENCH.SIG
'$wine' '$build/console_yardstick.exe' --rounds $rounds --buffer 1000 Z:$work/buffer.times BENCH.TXT '$exe' BENCH.SIG
echo done > finished
sleep 60
EOF
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -e LC_ALL=C.UTF-8 "bash --norc --noprofile run.sh"
for ((waited = 0; waited < 2400; waited++)); do
  [[ -e finished ]] && break
  sleep 0.5
done
[[ -e finished ]] || { echo "the pane did not finish" >&2; exit 1; }

status=0
for pass in window buffer; do
  case $pass in
    window) echo "$lines lines in an 80x25 tmux pane under wine ($(tmux -V)), the buffer the window's size, $rounds rounds" ;;
    buffer) echo "the same in a buffer of 1000 rows (the window at its top, moving down it)" ;;
  esac
  awk '
    { listing[NR] = $1; yardstick[NR] = $2
      printf "  tarnbek %.3f s   yardstick %.3f s   ratio %.2f\n", $1, $2, $1 / $2 }
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END {
      l = median(listing, NR); y = median(yardstick, NR)
      printf "median: tarnbek %.3f s, yardstick %.3f s, ratio %.2f (target at most 1.1)\n", l, y, l / y
      exit (l / y > 1.1)
    }' "$pass.times" || status=1
done
exit $status
