#!/usr/bin/env bash
# Checks that a commit builds reproducibly: it is cloned twice, at two paths of different
# lengths, and built in each at another time (and time zone, locale and file modes); the release
# build's Debian package, the Windows tarnbek.exe and its ZIP must come out as the same bytes,
# and no program built may hold a clone's path. Only what the packages are made of is built.
# Usage: tests/install/check_reproducible.sh [COMMIT]   (default HEAD)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"

fail() {
  echo "check_reproducible: FAIL: $*" >&2
  exit 1
}
for tool in git cmake cpack x86_64-w64-mingw32-g++-posix strings cmp; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
commit="$(git -C "$source_dir" rev-parse --verify "${1:-HEAD}^{commit}")"

# The folder stays behind when the check fails, for a look at the two builds.
work="$(mktemp -d /tmp/tarnbek-reproducible.XXXXXX)"
trap 'status=$?; if [ "$status" -eq 0 ]; then rm -rf -- "$work"; else echo "check_reproducible: the builds are in $work" >&2; fi' EXIT
first="$work/one"
second="$work/the/second/clone/two"

# clone_and_build DIR: the commit cloned into DIR; its .deb and ZIP in DIR/package, its
# tarnbek.exe in DIR/build-windows. The caller's SOURCE_DATE_EPOCH is left out, so that the build's own is used.
clone_and_build() {
  local dir="$1"
  mkdir -p "$(dirname "$dir")"
  git clone -q --no-checkout "$source_dir" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  # The source's own file modes must not show either (the second clone is private).
  [ -z "${CLONE_MODES:-}" ] || chmod -R "$CLONE_MODES" "$dir"
  (
    cd "$dir"
    unset SOURCE_DATE_EPOCH
    cmake --preset release -DTARNBEK_TESTS=OFF -DTARNBEK_BENCH=OFF
    cmake --build --preset release
    (cd build && cpack -G DEB -B "$dir/package")
    cmake --preset windows
    cmake --build --preset windows
    (cd build-windows && cpack -G ZIP -B "$dir/package")
  ) >"$dir.log" 2>&1 || {
    tail -n 30 "$dir.log" >&2
    fail "the build in $dir failed (log: $dir.log)"
  }
}

echo "== first build ($first)"
(umask 022 && TZ=UTC LC_ALL=C.UTF-8 clone_and_build "$first")
# Some seconds apart at least, whatever the machine's speed.
sleep 2
echo "== second build ($second)"
(umask 022 && TZ=Pacific/Kiritimati LC_ALL=C CLONE_MODES=go-rwx clone_and_build "$second")

status=0
for file in package/tarnbek_*.deb package/tarnbek-*-win64.zip build-windows/tarnbek.exe build/tarnbek; do
  # shellcheck disable=SC2086 # the globs name the one package of each kind
  a="$(ls "$first"/$file)"
  b="$(ls "$second"/$file)"
  if cmp -s "$a" "$b"; then
    echo "   same bytes: ${a#"$first"/} ($(wc -c <"$a") bytes)"
  else
    echo "check_reproducible: ${a#"$first"/} differs between the builds: $(cmp "$a" "$b" 2>&1 | head -n 1)" >&2
    status=1
  fi
done
for program in build/tarnbek build-windows/tarnbek.exe; do
  for dir in "$first" "$second"; do
    if strings -a "$dir/$program" | grep -F "tarnbek-reproducible." >/dev/null; then
      echo "check_reproducible: $dir/$program holds a build path: $(strings -a "$dir/$program" | grep -F "tarnbek-reproducible." | head -n 1)" >&2
      status=1
    fi
  done
done
[ "$status" -eq 0 ] || fail "the two builds of $commit differ"
echo "check_reproducible: ok: $commit builds the same .deb, tarnbek.exe and ZIP at two paths"
