#!/usr/bin/env bash
# Prints one line for each error case of a tarnbek binary: its exit status, the message of its
# report, which call site the report names and a digest of all it wrote. The location's nine
# characters move with every edit of the source, so they are masked, and the call site is told
# by the order in which distinct locations first appear: two builds that give the same lines
# refuse the same inputs at the same points.
#
# usage: bench/error_cases.sh TARNBEK [SECTION...] > transcript
#   SECTION: refusals, output, tail, names, position; all of them when none is given. Each
#   section numbers its call sites apart, so a section's lines do not depend on the others.
#   Cases: the refusals of the command line and of opening, the text store's limits (the
#   command tail's, and names of 20,600 to 20,800 bytes after ids of every width), output that
#   cannot be written, and the position limit of 2^31. Needs perl (Debian's perl-base).
set -euo pipefail

tarnbek=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[[ -x $tarnbek ]] || { echo "no binary at $1" >&2; exit 2; }
shift
sections=("$@")
((${#sections[@]})) || sections=(refusals output tail names position)
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir run
declare -A classes=()

# One case: $1 names it, the rest is the command run in run/ with its output in out and err.
# `take` runs "$@" as it stands, so a case can redirect or wrap the binary itself.
take() {
  local name=$1
  shift
  local status=0
  (cd run && "$@") > out 2> err || status=$?
  local location message
  location=$(cat out err | grep -ao 'at address [0-9A-F]\{4\}:[0-9A-F]\{4\}' | tail -1 || true)
  message=$(cat out err | grep -a ' in module ' | tail -1 | sed 's/ in module .*//' | tr -d '\r' || true)
  local class=-
  if [[ -n $location ]]; then
    [[ -n ${classes[$location]:-} ]] || classes[$location]=L$((${#classes[@]} + 1))
    class=${classes[$location]}
  fi
  local digest
  digest=$(cat out - err <<< '--' | sed 's/at address [0-9A-F]\{4\}:[0-9A-F]\{4\}/at address SSSS:OOOO/g' | md5sum | cut -c1-12)
  printf '%s | status %s | %s | at %s | %s\n' "$name" "$status" "${message:-no report}" "$class" "$digest"
}
case_() { local name=$1; shift; take "$name" "$tarnbek" "$@"; }

sig() { printf '9g8QP2Va\x00\x00'; }  # the magic and a header word

# The command line, files that are not signature files, and opening.
section_refusals() {
  case_ usage
  case_ usage-blanks "   " "  "
  : > run/EMPTY.SIG
  case_ empty-file empty.sig
  printf '9g8QP2V' > run/SHORT.SIG
  case_ short-magic short.sig
  printf '9g8qp2va\x00\x00' > run/CASE.SIG
  case_ magic-of-other-case case.sig
  case_ missing-is-created new.sig
  case_ character-device /dev/zero
  sig > run/MAGIC.SIG
  case_ magic-only magic.sig

  # Opening.
  mkdir -p run/sub
  deep=$(printf '../%.0s' {1..64})
  for name in nodir/x.sig 'dir*/x.sig' sub/nodir/x.sig sub . / $'\tx.sig' $'a\x01.sig' $'a\x1f.sig' 'a"b' a+b a,b a:b \
    c:x.sig 'a;b' 'a<b' a=b 'a>b' 'a[b' 'a]b' 'a|b' 'sub|x/a' '*.sig' 'sub/a?.sig' /.. "${deep}x.sig" \
    "$(printf 'l%.0s' {1..300})" lpt1: LPT2: LPT3: KYBD: SCRN: CONS: PIPE: COM1: COM2:9600,N,8,1 com1:1200,E,7,1,CS500,LF \
    COM1:FAST COM2:9600,Q; do
    case_ "open $(printf '%q' "$name" | cut -c1-40)" "$name"
  done
  ln -s TARGET.SIG run/LINK.SIG
  case_ dangling-link link.sig
  sig > run/IN.SIG
  take output-is-input sh -c '"$0" in.sig >> IN.SIG' "$tarnbek"
  take output-and-error-are-input sh -c '"$0" in.sig >> IN.SIG 2>&1' "$tarnbek"
  mkdir run/gone
  take removed-directory sh -c 'cd gone && rmdir "$PWD" && exec "$0" x.sig' "$tarnbek"
}

# Output that cannot be written.
section_output() {
  printf '9g8QP2Va\x00\x00\x01\x00NAME\x00\x01\x02\x00\x00\x00' > run/ONE.SIG
  take disk-full sh -c '"$0" one.sig > /dev/full' "$tarnbek"
  take closed-output sh -c '"$0" one.sig >&-' "$tarnbek"
  take closed-output-and-error sh -c '"$0" one.sig >&- 2>&-' "$tarnbek"
  # Listings of several blocks, so that the full disk is met by a line's write, not by the
  # flush at the end; names of each length make each kind of line the one that fills the block.
  for ((n = 1; n <= 6; n++)); do
    perl -e '$n = shift; print "9g8QP2Va\0\0";
      for $i (1 .. 2000) { print pack("v", $i), "N" x $n, "\0\1\2", pack("v", 0), "\2",
        pack("v", 0x1234), "\1", pack("v", 77), "\0\0\0", pack("v", 0x10), "\2", pack("v", 0xBEEF), "\0\0\0" }' $n > run/BLOCKS$n.SIG
    take "disk-full-after-blocks name $n" sh -c '"$0" "$1" > /dev/full' "$tarnbek" blocks$n.sig
  done
}

# The text store: the command tail, a name too long for the store, and the longest names that
# list after the id's text of each width.
section_tail() {
  for ((n = 15000; n <= 65000; n += 250)); do
    case_ "tail $n" "$(head -c $n /dev/zero | tr '\0' a)"
  done
}
section_names() {
  perl -e 'print "9g8QP2Va\0\0", pack("v", 2), "N" x 32767, "\0\1\0\0\0\0", pack("v", 3), "LAST\0\1\0\0\0\0"' > run/HUGE.SIG
  case_ name-32767 huge.sig
  for id in 1 12 123 1234 12345 -32768; do
    perl -e '($id) = @ARGV; for $n (20600 .. 20800) {
      open F, ">", "run/N$n.SIG" or die; print F "9g8QP2Va\0\0", pack("v", $id), "N" x $n, "\0\x{ff}\x{ff}\xFF\xFF\0"; close F }' -- "$id"
    for ((n = 20600; n <= 20800; n++)); do
      case_ "name $n after id $id" "n$n.sig"
    done
  done
  rm -f run/N*.SIG
}

# Records of length -1 whose data blocks are holes, until a position would reach 2^31.
section_position() {
  perl -e 'open F, ">", "run/SPARSE.SIG" or die; print F "9g8QP2Va\0\0"; $at = 10;
    while ($at < 2 ** 31 + 2 * 65542) { seek F, $at, 0; print F "\1\0\0\0\0\xFF\xFF"; $at += 65542 } truncate F, $at; close F'
  case_ position-limit sparse.sig
}

for section in "${sections[@]}"; do
  classes=()
  "section_$section"
done
