#!/bin/sh
# Lists generated signature files, whole and cut short at many points, with tarnbek and with
# the minimal reader, and fails unless both give the same bytes and the same exit status.
# usage: compare_listings.sh TARNBEK MINIMAL_READER MAKE_SIGNATURES
set -eu
tarnbek=$1 minimal=$2 make=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

same() {  # the file named by $1 lists the same with both, with the same exit status
  ours=0 theirs=0
  "$tarnbek" "$1" > tarnbek.out || ours=$?
  "$minimal" "$1" > minimal.out || theirs=$?
  if ! cmp -s tarnbek.out minimal.out; then
    echo "listings differ for $1 ($(wc -c < "$1") bytes):"
    cmp tarnbek.out minimal.out || true
    exit 1
  fi
  if [ "$ours" -ne "$theirs" ]; then
    echo "exit statuses differ for $1: tarnbek $ours, minimal reader $theirs"
    exit 1
  fi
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
