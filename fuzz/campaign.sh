#!/usr/bin/env bash
# A fuzzing campaign: one target for a number of minutes on several cores, from the seeds of
# make_corpus (and, for fuzz_listing, the signature files of samples/), then what it did.
#
#   fuzz/campaign.sh TARGET MINUTES
#
# Runs FUZZ_JOBS processes side by side (default 4: the machine may be shared) through
# fuzz/run.sh, on the corpus in fuzz-out/TARGET/corpus, which grows from run to run and is
# never committed. Prints the executions, the coverage reached, the corpus size and the
# findings (crashes, leaks, timeouts), each in fuzz-out/TARGET/artifacts with the logs in
# fuzz-out/TARGET/logs. The exit status is 0 when nothing was found.
set -euo pipefail

if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]] || [ "$2" -eq 0 ]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
target="$1"
minutes="$2"
cd "$(dirname "$0")/.."

export FUZZ_JOBS="${FUZZ_JOBS:-4}"
[ "$FUZZ_JOBS" -ge 2 ] || FUZZ_JOBS=2  # run.sh sums the figures of side-by-side runs
if [ "$target" = fuzz_listing ]; then export FUZZ_SEEDS="${FUZZ_SEEDS:-samples}"; fi
echo "$target: campaign of $minutes min on $FUZZ_JOBS cores, started $(date -u +%H:%M:%S) UTC"
fuzz/run.sh "$target" $((minutes * 60))
