#!/usr/bin/env bash
# Ctrl-C in the middle of the screen's writes: the system drops what the terminal had queued,
# and no row may then show parts of two lines. Runs the 100,000-line listing of
# terminal_benchmark.sh in an 80x25 tmux pane, types Ctrl-C after 0.3 to 0.7 s, and checks that
# every row of the text window is the start of a line of the listing (timing-dependent, so a
# count over many trials rather than a test).
#
# usage: bench/ctrl_c_trials.sh [BUILD_DIR] [TRIALS]
#   Prints each row that is not, and how many trials had one; exits 1 when any had.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=two_line_records.sh
source "$here/two_line_records.sh"
build=$(cd "${1:-$here/../build}" && pwd)
trials=${2:-15}
[[ -x $build/tarnbek ]] || { echo "missing $build/tarnbek: build the project first" >&2; exit 2; }
command -v tmux > /dev/null || { echo "needs tmux" >&2; exit 2; }
export LC_ALL=C.UTF-8

work=$(mktemp -d)
socket=tarnbek-ctrl-c-$$
trap 'tmux -L "$socket" kill-server 2> /dev/null || true; rm -rf "$work"' EXIT
cd "$work"

two_line_records 50000 > BENCH.SIG
"$build/tarnbek" BENCH.SIG | tr -d '\r' > LINES.TXT

bad=0
for ((t = 0; t < trials; t++)); do
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -e LC_ALL=C.UTF-8 "bash --norc --noprofile"
  tmux -L "$socket" send-keys "clear; '$build/tarnbek' BENCH.SIG; read -r line" Enter
  sleep "0.$((3 + t % 5))"
  tmux -L "$socket" send-keys C-c
  sleep 0.5
  tmux -L "$socket" capture-pane -p | head -n 24 > rows
  tmux -L "$socket" kill-server
  # A row passes when some line of the listing starts with it (a line cut short by the drop).
  if ! awk 'NR == FNR { sub(/[ \t]+$/, ""); gsub(/\^C/, ""); if ($0 != "") want[$0] = 1; next }
            { for (r in want) if (index($0, r) == 1) delete want[r] }
            END { for (r in want) { print "  row not from the file: \"" r "\""; failed = 1 } exit failed }' rows LINES.TXT; then
    bad=$((bad + 1))
  fi
done
echo "$bad of $trials trials had a row not from the file"
((bad == 0))
