#!/usr/bin/env bash
# A listing to a disk that fills at byte N (bench/disk_fills_at.cpp, preloaded), for N across
# block boundaries and line ends, with ENOSPC and EIO: one line per case with the exit status,
# the bytes on the disk, whether they are the listing's first bytes, and the report (its
# location masked). compare_builds.sh compares two builds' lines; --check also demands of one
# build that the disk holds exactly the first N bytes of the listing (all of it when it fits)
# and that the run ends with 61 "Disk full" or 57 "Device I/O error" when it does not fit.
#
# usage: bench/disk_fills.sh [--check] TARNBEK [TOOLS_DIR]
#   TOOLS_DIR holds make_signatures, minimal_reader (which lists the bytes the disk should
#   get, written apart from tarnbek) and libdisk_fills_at.so (default: TARNBEK's folder); in a
#   cross-build TOOLS_DIR/run holds the wrappers that run the programs under the emulator, and
#   TARNBEK_EMULATOR=qemu-* hands the shim to the guest's loader instead of the emulator's.
set -euo pipefail

check=no
[[ ${1:-} == --check ]] && { check=yes; shift; }
tarnbek=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "${2:-$(dirname "$1")}" && pwd)
tools=$build
[[ -d $build/run ]] && tools=$build/run
shim=LD_PRELOAD=$build/libdisk_fills_at.so
[[ ${TARNBEK_EMULATOR:-} == qemu-* ]] && shim=QEMU_SET_ENV=$shim
for tool in "$tarnbek" "$tools/make_signatures" "$tools/minimal_reader" "$build/libdisk_fills_at.so"; do
  [[ -e $tool ]] || { echo "missing $tool" >&2; exit 2; }
done
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$tools/make_signatures" --records 30000 --seed 4 GEN.SIG
"$tools/minimal_reader" GEN.SIG > full.out
total=$(stat -c %s full.out)

# Block boundaries of every size a block has had or might have, each side of them, and the
# line ends nearest past them: the byte before the CR, between CR and LF, just after the LF.
sizes=(0 1 2 4095 4096 4097)
for b in 65536 131072 262144 524288 1048576 2097152; do
  sizes+=($((b - 1)) $b $((b + 1)))
  end=$(perl -e 'open my $f, "<", $ARGV[0] or die; local $/; my $d = <$f>; print index($d, "\r\n", $ARGV[1])' \
    full.out $b)
  ((end >= 0)) && sizes+=($end $((end + 1)) $((end + 2)))
done
sizes+=($((total - 1)) $total)

status=0
for n in "${sizes[@]}"; do
  for error in ENOSPC EIO; do
    got=0
    env "$shim" TARNBEK_FILL_AT=$n TARNBEK_FILL_ERROR=$error "$tarnbek" GEN.SIG > out 2> err || got=$?
    bytes=$(stat -c %s out)
    prefix=prefix
    cmp -s -n "$bytes" out full.out || prefix="NOT a prefix"
    message=$(grep -a ' in module ' err | tail -1 | sed 's/ in module .*//' | tr -d '\r' || true)
    digest=$(sed 's/at address [0-9A-F]\{4\}:[0-9A-F]\{4\}/at address SSSS:OOOO/g' err | md5sum | cut -c1-12)
    printf 'fill at %s %s | status %s | %s bytes, %s | %s | %s\n' "$n" "$error" "$got" "$bytes" "$prefix" \
      "${message:-no report}" "$digest"
    if [[ $check == yes ]]; then
      want_bytes=$((n < total ? n : total)) want=0
      ((n < total)) && { [[ $error == EIO ]] && want=57 || want=61; }
      if ((got != want || bytes != want_bytes)) || [[ $prefix != prefix ]]; then
        echo "  expected status $want and the listing's first $want_bytes bytes" >&2
        status=1
      fi
    fi
  done
done
exit $status
