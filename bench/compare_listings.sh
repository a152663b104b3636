#!/bin/sh
# Lists generated signature files, whole and cut short at many points, with tarnbek and with
# the yardsticks, and fails unless all give the same bytes and the same exit status.
# usage: compare_listings.sh TARNBEK MINIMAL_READER MAKE_SIGNATURES [MAPPED_READER]
set -eu
tarnbek=$1 minimal=$2 make=$3 mapped=${4:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

alike() {  # the file named by $1 lists the same with tarnbek and the reader $2
  ours=0 theirs=0
  "$tarnbek" "$1" > tarnbek.out || ours=$?
  "$2" "$1" > reader.out || theirs=$?
  if ! cmp -s tarnbek.out reader.out; then
    echo "listings of tarnbek and $2 differ for $1 ($(wc -c < "$1") bytes):"
    cmp tarnbek.out reader.out || true
    exit 1
  fi
  if [ "$ours" -ne "$theirs" ]; then
    echo "exit statuses differ for $1: tarnbek $ours, $2 $theirs"
    exit 1
  fi
}
same() {  # with every yardstick, the same bytes and the same exit status
  alike "$1" "$minimal"
  if [ -n "$mapped" ]; then alike "$1" "$mapped"; fi
}

"$make" --sample SAMPLE.SIG
same SAMPLE.SIG
"$make" --records 20000 --seed 7 GEN.SIG
same GEN.SIG
# Cut short at every length of the sample, and at scattered lengths of the larger file.
size=$(wc -c < SAMPLE.SIG)
n=0
while [ $n -le "$size" ]; do
  head -c $n SAMPLE.SIG > CUT.SIG
  same CUT.SIG
  n=$((n + 1))
done
for n in 10 11 12 1001 4097 65535 65536 65537 300001; do
  head -c $n GEN.SIG > CUT.SIG
  same CUT.SIG
done
