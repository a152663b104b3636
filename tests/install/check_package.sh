#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian (no error, no warning), installs it with
# dpkg, checks the installed tool, its manual page, copyright and changelog, removes and purges
# it, and checks that nothing of it is left behind.
# Usage: tests/install/check_package.sh [BUILD_DIR]   (run as root; exit 77 = skipped)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
build_dir="${1:-build}"
case "$build_dir" in /*) ;; *) build_dir="$source_dir/$build_dir" ;; esac
export LC_ALL=C.UTF-8

fail() {
  echo "check_package: FAIL: $*" >&2
  exit 1
}

if [ "$(id -u)" -ne 0 ]; then
  echo "check_package: skipped: installing with dpkg needs root" >&2
  exit 77
fi
for tool in cmake cpack dpkg dpkg-deb dpkg-query dpkg-parsechangelog lintian man objdump; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done

# Never touch a tarnbek that is already on the machine: removing it afterwards would take
# away someone else's install.
if dpkg-query -W -f='${Status}' tarnbek 2>/dev/null | grep -qv 'not-installed'; then
  fail "a tarnbek package is already known to dpkg; remove it first (dpkg --purge tarnbek)"
fi
for path in /usr/bin/tarnbek /usr/share/man/man1/tarnbek.1 /usr/share/man/man1/tarnbek.1.gz; do
  [ ! -e "$path" ] || fail "$path exists outside the package; this check would remove it"
done

work="$(mktemp -d /tmp/tarnbek-package.XXXXXX)"
installed=no
cleanup() {
  status=$?
  if [ "$installed" = yes ]; then
    dpkg --purge tarnbek >/dev/null 2>&1 || echo "check_package: could not purge tarnbek" >&2
  fi
  rm -rf -- "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "== build and package ($build_dir)"
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S "$source_dir" --preset release -B "$build_dir"
cmake --build "$build_dir" --target tarnbek tarnbek_man tarnbek_doc
(cd "$build_dir" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
deb="$(find "$work/package" -maxdepth 1 -name 'tarnbek_*.deb' | head -n 1)"
[ -n "$deb" ] || fail "cpack made no .deb"
[ "$(dpkg-deb -f "$deb" Package)" = tarnbek ] || fail "package name is not tarnbek"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section is not utils"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends does not name libc6"
! dpkg-deb -f "$deb" Depends | grep -q 'libstdc++6' || fail "Depends names libstdc++6, which the program links in"
echo "   $(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"
# The libc the package asks for is the newest symbol version the program takes from it: one
# older installs where the program cannot start.
dpkg-deb -x "$deb" "$work/contents"
needed="$(objdump -T "$work/contents/usr/bin/tarnbek" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)"
declared="$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -n 's/^ *libc6 (>= \([^)]*\)).*/\1/p')"
[ -n "$needed" ] || fail "objdump -T finds no glibc version in the program"
[ "$declared" = "$needed" ] || fail "the package asks for libc6 >= ${declared:-(none)}, the program needs GLIBC_$needed"
echo "   libc6 (>= $declared): the program's newest glibc symbol is GLIBC_$needed"

# Without dpkg-shlibdeps or file the package is not made, and the report says what to install
# (each tool hidden by a PATH of links to every other program: a mount namespace cannot be made
# inside a chroot).
for tool in dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
  hidden="$work/path-without-$tool"
  mkdir "$hidden"
  IFS=: read -r -a path_dirs <<<"$PATH"
  for dir in "${path_dirs[@]}"; do
    for program in "$dir"/*; do
      name="${program##*/}"
      [ "$name" = "$tool" ] || [ -e "$hidden/$name" ] || [ ! -x "$program" ] || ln -s "$program" "$hidden/$name"
    done
  done
  if (cd "$build_dir" && PATH="$hidden" cpack -G DEB -B "$work/without-$tool") >"$work/without.log" 2>&1; then
    fail "cpack made a package without $tool"
  fi
  tr '\n' ' ' <"$work/without.log" | tr -s ' ' | grep 'apt-get install dpkg-dev file' >/dev/null \
    || { cat "$work/without.log" >&2; fail "cpack without $tool does not say what to install"; }
done
echo "   without dpkg-shlibdeps or file, cpack refuses and names dpkg-dev and file"
. "$here/version_rule.sh"
version="$(expected_version "$source_dir")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"

echo "== lintian"
# Its own notes (such as the one on running as root) go to standard error; the tags to standard
# output, where an error or a warning fails the check.
lintian "$deb" >"$work/lintian.log" 2>"$work/lintian.err" || true
sed 's/^/   /' "$work/lintian.log"
if grep -q '^[EW]: ' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi
if [ ! -s "$work/lintian.log" ] && grep -qv 'running with root privileges' "$work/lintian.err"; then
  cat "$work/lintian.err" >&2
  fail "lintian did not run"
fi

echo "== install"
installed=yes
dpkg -i "$deb" >/dev/null
[ "$(command -v tarnbek)" = /usr/bin/tarnbek ] || fail "tarnbek is not /usr/bin/tarnbek on PATH"
dpkg -L tarnbek >"$work/files"
: >"$work/plain-files"
: >"$work/directories"
while IFS= read -r path; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    echo "$path" >>"$work/directories"
  else
    [ -e "$path" ] || [ -L "$path" ] || fail "dpkg lists $path, which was not installed"
    echo "$path" >>"$work/plain-files"
  fi
done <"$work/files"
grep -qx /usr/bin/tarnbek "$work/plain-files" || fail "the package does not hold /usr/bin/tarnbek"

echo "== the installed tool"
cd "$work"
# The worked example: a record with conditions of kinds 1, 0 and 2, and one with an empty name.
printf '9g8QP2Va\0\0\1\0MAIN\0\2\1\3\0\252\273\314\335\356\377\3' >example.sig
printf '\20\0\1\2\0\0\0\0\244\0\0\0\0\0\0\0\376\377\2\360\1\0\0\0\376\377\0\0\3\0\0\0' >>example.sig
printf '1, MAIN, 1.2, length = 3\r\n  Condition: Jump source offset = 0x10 dest. function no. = 2\r\n  Condition: Jump source offset = 0xFFFE dest. offset = 0x1F0\r\n-2, , 3.0, length = 0\r\n' >expected.txt
cp example.sig example.before
tarnbek example.sig </dev/null >listing.txt || fail "tarnbek example.sig exited with $?"
cmp -s listing.txt expected.txt || fail "the listing of the worked example differs: $(od -c listing.txt | head -5)"
cmp -s example.sig example.before || fail "the input file was changed"
status=0
tarnbek </dev/null >usage.txt || status=$?
[ "$status" -eq 2 ] && [ "$(cat usage.txt)" = $'Usage: tarnbek <inputfile>\r' ] || fail "no usage line with status 2 (status $status)"
status=0
tarnbek no/such/dir/x.sig </dev/null >missing.txt || status=$?
[ "$status" -eq 76 ] || fail "a name in a missing directory exited with $status, not 76"

echo "== the manual page"
page="$(man -w tarnbek)" || fail "man -w tarnbek finds no page"
grep -qxF "$page" "$work/plain-files" || fail "man -w tarnbek gives $page, which is not the package's"
warnings="$(MANPAGER=cat MANWIDTH=80 man --warnings tarnbek 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "man --warnings tarnbek: $warnings"
# grep without -q reads to the end: under pipefail, man cut off by an early exit of grep -q would
# fail the pipeline with SIGPIPE.
MANPAGER=cat MANWIDTH=80 man tarnbek 2>/dev/null | grep 'EXIT STATUS' >/dev/null || fail "the page has no EXIT STATUS"
echo "   $page"

echo "== copyright and changelog"
doc=/usr/share/doc/tarnbek
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "$doc/copyright is not in the machine-readable format"
grep -qF "$(grep -m 1 '^Copyright (c) ' "$source_dir/LICENSE" | sed 's/^Copyright (c) //')" "$doc/copyright" \
  || fail "$doc/copyright does not name LICENSE's copyright holder"
# The licence's text as the second "License: Expat" paragraph holds it: LICENSE after its
# copyright line.
awk 'text && /^ / { line = substr($0, 2); if (line == ".") line = ""; print line }
     /^License: Expat$/ { if (++seen == 2) text = 1 }' "$doc/copyright" >"$work/licence"
sed '1,/^Copyright (c) /d' "$source_dir/LICENSE" | sed '1{/^$/d}' | cmp -s - "$work/licence" \
  || fail "$doc/copyright does not hold LICENSE's text"
gzip -dc "$doc/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] \
  || fail "the changelog's newest entry is not $version"
echo "   $doc/copyright, $doc/changelog.gz ($(grep -c '^tarnbek (' "$work/changelog") releases)"

echo "== remove and purge"
dpkg -r tarnbek >/dev/null
# With no conffiles, removal leaves nothing to purge; a purge still runs if dpkg kept any.
if dpkg-query -W -f='${Status}' tarnbek 2>/dev/null | grep -q 'config-files'; then dpkg --purge tarnbek >/dev/null; fi
installed=no
if dpkg-query -W -f='${Status}' tarnbek 2>/dev/null | grep -qv 'not-installed'; then
  fail "dpkg still knows tarnbek: $(dpkg-query -W -f='${Status}' tarnbek)"
fi
left=0
while IFS= read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "check_package: left behind: $path" >&2
    left=1
  fi
done <"$work/plain-files"
# A directory may stay only when another package owns it or something else lives in it.
while IFS= read -r dir; do
  [ -d "$dir" ] || continue
  if ! dpkg-query -S "$dir" >/dev/null 2>&1 && [ -z "$(ls -A "$dir")" ]; then
    echo "check_package: left behind: empty directory $dir" >&2
    left=1
  fi
done <"$work/directories"
[ "$left" -eq 0 ] || fail "files of the package are still on the machine"
hash -r
if command -v tarnbek >/dev/null; then fail "tarnbek is still on PATH"; fi
if man -w tarnbek >/dev/null 2>&1; then fail "man -w tarnbek still finds a page"; fi
echo "== package check passed ($(wc -l <"$work/plain-files") files installed and removed)"
