#!/usr/bin/env bash
# Checks that a build tells the truth about its version: a tree with entries under CHANGELOG.md's
# "Unreleased" never says a released version but RELEASE+gitYYYYMMDD (its last commit's date;
# without git, SOURCE_DATE_EPOCH's or CHANGELOG.md's time), a tree with none says its release,
# and the Windows resource's numeric FILEVERSION is the release's either way. It reads what the
# builds given made (the manual page's footer, cpack's version, the Debian changelog, the
# resource), then configures scratch copies of the commit in each state: a new unreleased entry,
# a release cut, and a tarball without git.
# Usage: tests/install/check_version.sh [LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]]
#        (default build and build-windows-tests; a folder that is missing is passed over)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
. "$here/version_rule.sh"
export LC_ALL=C.UTF-8 TZ=UTC

fail() {
  echo "check_version: FAIL: $*" >&2
  exit 1
}
for tool in git cmake gzip dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$source_dir/$1" ;; esac; }
linux_build="$(absolute "${1:-build}")"
windows_build="$(absolute "${2:-build-windows-tests}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# footer_version PAGE: the version in a manual page's .TH line; footer_date PAGE: its date.
footer_version() { sed -n 's/^\.TH TARNBEK 1 [0-9-]* "tarnbek \([^"]*\)".*/\1/p' "$1"; }
footer_date() { sed -n 's/^\.TH TARNBEK 1 \([0-9-]*\) .*/\1/p' "$1"; }
cpack_version() { sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$1/CPackConfig.cmake"; }

# check_linux_build BUILD VERSION RELEASE SOURCE: what a configured (and, for the changelog,
# built) Linux build of SOURCE says.
check_linux_build() {
  local build="$1" version="$2" release="$3" source="$4" distribution="unstable"
  [ "$(footer_version "$build/man/tarnbek.1")" = "$version" ] \
    || fail "$build: the manual page says $(footer_version "$build/man/tarnbek.1"), not $version"
  [ "$(cpack_version "$build")" = "$version" ] || fail "$build: cpack packs $(cpack_version "$build"), not $version"
  [ "$version" = "$release" ] || distribution=UNRELEASED
  if [ -f "$build/doc/changelog.gz" ]; then
    gzip -dc "$build/doc/changelog.gz" >"$work/changelog"
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] \
      || fail "$build: the Debian changelog's newest entry is not $version"
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Distribution)" = "$distribution" ] \
      || fail "$build: the Debian changelog's newest entry is not for $distribution"
    # Every release of CHANGELOG.md is in it.
    local heading
    while read -r heading; do
      grep -qx "tarnbek ($heading) unstable; urgency=medium" "$work/changelog" \
        || fail "$build: the Debian changelog has no entry for $heading"
    done < <(sed -n 's/^## \([0-9.]*\) (.*)$/\1/p' "$source/CHANGELOG.md")
  fi
}

# The version resource's fixed part in a PE file: FILEVERSION as MAJOR.MINOR.PATCH.BUILD.
fixed_file_version() {
  local offset
  offset="$(LC_ALL=C grep -m 1 -obUaP '\xbd\x04\xef\xfe' "$1" | cut -d: -f1)"
  [ -n "$offset" ] || return 1
  od -An -tu2 -j "$((offset + 8))" -N 8 "$1" | awk '{ print $2 "." $1 "." $4 "." $3 }'
}

expected="$(expected_version "$source_dir")"
release="$(release_version "$source_dir")"
echo "== this tree: $expected"
if [ -d "$linux_build" ]; then
  check_linux_build "$linux_build" "$expected" "$release" "$source_dir"
  echo "   $linux_build: manual page, cpack and Debian changelog say $expected"
fi
if [ -d "$windows_build" ]; then
  [ "$(footer_version "$windows_build/man/tarnbek-windows.1")" = "$expected" ] \
    || fail "$windows_build: the Windows manual says $(footer_version "$windows_build/man/tarnbek-windows.1")"
  for field in FileVersion ProductVersion; do
    grep -qF "VALUE \"$field\", \"$expected\"" "$windows_build/version.rc" \
      || fail "$windows_build/version.rc: $field is not $expected"
  done
  if [ -f "$windows_build/tarnbek.exe" ]; then
    [ "$(fixed_file_version "$windows_build/tarnbek.exe")" = "$release.0" ] \
      || fail "tarnbek.exe's FILEVERSION is $(fixed_file_version "$windows_build/tarnbek.exe"), not $release.0"
  fi
  echo "   $windows_build: the Windows manual and resource say $expected, FILEVERSION $release.0"
fi

# The commit in a scratch clone, in another state, configured (the program is not built).
# configure_scratch TREE: configures TREE/b and writes its Debian changelog.
configure_scratch() {
  cmake -S "$1" -B "$1/b" -G Ninja -DTARNBEK_TESTS=OFF -DTARNBEK_BENCH=OFF -DTARNBEK_PGO=OFF \
    >"$1/configure.log" 2>&1 || { cat "$1/configure.log" >&2; fail "$1 does not configure"; }
  cmake --build "$1/b" --target tarnbek_doc >"$1/build.log" 2>&1 || { cat "$1/build.log" >&2; fail "$1: no changelog"; }
}
commit_all() {
  git -C "$1" -c user.name=check -c user.email=check@example.org commit -q -a -m "$2"
}
git clone -q "$source_dir" "$work/tree"
# The committed tree, not the work in progress: the checks below compare with its release.
release="$(release_version "$work/tree")"
export GIT_COMMITTER_DATE="2026-11-05T23:30:00Z" GIT_AUTHOR_DATE="2026-11-05T23:30:00Z"

echo "== a snapshot: an entry under Unreleased, committed on 2026-11-05"
sed -i 's/^## Unreleased$/&\n\n- A change made after the release./' "$work/tree/CHANGELOG.md"
commit_all "$work/tree" "A change"
configure_scratch "$work/tree"
check_linux_build "$work/tree/b" "$release+git20261105" "$release" "$work/tree"
[ "$(footer_date "$work/tree/b/man/tarnbek.1")" = 2026-11-05 ] || fail "a snapshot's manual page is not dated by its commit"
echo "   $release+git20261105, dated 2026-11-05"

echo "== without git: the snapshot's tarball, by CHANGELOG.md's time, then by SOURCE_DATE_EPOCH"
mkdir "$work/tarball"
git -C "$work/tree" archive HEAD | tar -x -C "$work/tarball"
configure_scratch "$work/tarball"
check_linux_build "$work/tarball/b" "$release+git20261105" "$release" "$work/tarball"
rm -rf "$work/tarball/b"
(export SOURCE_DATE_EPOCH=1796083200 && configure_scratch "$work/tarball")  # 2026-12-01
check_linux_build "$work/tarball/b" "$release+git20261201" "$release" "$work/tarball"
echo "   $release+git20261105, then $release+git20261201"

echo "== a release cut: Unreleased's entries become 9.8.7's"
sed -i 's/^## Unreleased$/&\n\n## 9.8.7 (2026-11-06)/' "$work/tree/CHANGELOG.md"
sed -i 's/^project(tarnbek VERSION [0-9.]* /project(tarnbek VERSION 9.8.7 /' "$work/tree/CMakeLists.txt"
commit_all "$work/tree" "Release 9.8.7"
rm -rf "$work/tree/b"
configure_scratch "$work/tree"
check_linux_build "$work/tree/b" 9.8.7 9.8.7 "$work/tree"
[ "$(footer_date "$work/tree/b/man/tarnbek.1")" = 2026-11-06 ] || fail "the release's manual page is not dated by its entry"
grep -qx "tarnbek ($release) unstable; urgency=medium" "$work/changelog" || fail "the cut's changelog lost $release"
echo "   9.8.7, dated 2026-11-06, the Debian changelog holding $release too"

echo "== project() and CHANGELOG.md's newest release must agree"
sed -i "s/^project(tarnbek VERSION [0-9.]* /project(tarnbek VERSION $release /" "$work/tree/CMakeLists.txt"
if cmake -S "$work/tree" -B "$work/tree/b2" -G Ninja -DTARNBEK_TESTS=OFF -DTARNBEK_BENCH=OFF -DTARNBEK_PGO=OFF \
     >"$work/mismatch.log" 2>&1; then
  fail "a project() version that is not CHANGELOG.md's newest release configures"
fi
grep -q "CHANGELOG.md's newest release is 9.8.7" "$work/mismatch.log" || { cat "$work/mismatch.log" >&2; fail "the refusal does not say why"; }
echo "   refused"
echo "check_version: ok"
