#!/usr/bin/env bash
# Compares two builds of tarnbek for everything a change that only makes it faster must keep:
# every error case's status, report and call site (bench/error_cases.sh, locations masked),
# a listing to a disk that fills at byte N (bench/disk_fills.sh), the listings of generated
# files whole and cut short, and the end-to-end and terminal suites of the newer build run
# against both binaries.
#
# usage: bench/compare_builds.sh OLD_BUILD NEW_BUILD
#   Each build directory holds tarnbek; NEW_BUILD also make_signatures, libdisk_fills_at.so
#   and the test binaries.
#   Exits 1 at the first difference, printing it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "error cases"
"$here/error_cases.sh" "$old/tarnbek" > "$work/old.txt"
"$here/error_cases.sh" "$new/tarnbek" > "$work/new.txt"
diff "$work/old.txt" "$work/new.txt" || { echo "error cases differ"; exit 1; }
echo "  $(wc -l < "$work/old.txt") cases alike"

echo "a disk that fills at byte N"
"$here/disk_fills.sh" "$old/tarnbek" "$new" > "$work/old.txt"
"$here/disk_fills.sh" "$new/tarnbek" "$new" > "$work/new.txt"
diff "$work/old.txt" "$work/new.txt" || { echo "runs to a disk that fills differ"; exit 1; }
echo "  $(wc -l < "$work/old.txt") cases alike"

echo "listings"
cd "$work"
"$new/make_signatures" --records 200000 --seed 3 GEN.SIG
"$new/make_signatures" --sample SAMPLE.SIG
same() {
  local a=0 b=0
  "$old/tarnbek" "$1" > old.out || a=$?
  "$new/tarnbek" "$1" > new.out || b=$?
  cmp -s old.out new.out && ((a == b)) || { echo "listings of $1 ($(wc -c < "$1") bytes) differ"; exit 1; }
}
same GEN.SIG
for ((n = 0; n <= $(wc -c < SAMPLE.SIG); n++)); do
  head -c $n SAMPLE.SIG > CUT.SIG
  same CUT.SIG
done
for n in 4095 4096 4097 65535 65536 65537 65538 131072 1000001; do
  head -c $n GEN.SIG > CUT.SIG
  same CUT.SIG
done
echo "  alike"

for suite in e2e_tests terminal_tests; do
  for build in "$old" "$new"; do
    echo "$suite of the new build against $build/tarnbek"
    TARNBEK_UNDER_TEST=$build/tarnbek "$new/tests/$suite" --gtest_brief=1 > suite.log 2>&1 ||
      { cat suite.log; echo "$suite fails against $build/tarnbek"; exit 1; }
    tail -1 suite.log
  done
done
echo "no difference"
