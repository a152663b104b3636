#!/usr/bin/env bash
# Checks that a commit builds reproducibly: it is cloned twice, at two paths of different
# lengths and depths, and built in each at another time (and time zone, locale and file modes),
# the second while some hundreds of other processes run and beside another number of entries
# in its parent folder; the release build's Debian package, the Windows tarnbek.exe and its ZIP
# must come out as the same bytes, and no program built may hold a clone's path. In the first
# clone the profile's training is run three times more: it must leave the same counts each
# time, and (traced with strace) read no folder outside the build tree. Only what the packages
# are made of is built.
# Usage: tests/install/check_reproducible.sh [COMMIT]   (default HEAD)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"

fail() {
  echo "check_reproducible: FAIL: $*" >&2
  exit 1
}
for tool in git cmake cpack x86_64-w64-mingw32-g++-posix strings cmp strace; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
commit="$(git -C "$source_dir" rev-parse --verify "${1:-HEAD}^{commit}")"

# The folder stays behind when the check fails, for a look at the two builds. The processes
# started to vary the machine are ended, by their ids.
work="$(mktemp -d /tmp/tarnbek-reproducible.XXXXXX)"
others=()
finish() {
  status=$?
  [ ${#others[@]} -eq 0 ] || kill "${others[@]}" 2>/dev/null || true
  if [ "$status" -eq 0 ]; then rm -rf -- "$work"; else echo "check_reproducible: the builds are in $work" >&2; fi
}
trap finish EXIT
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

# The profile's training, run again in DIR/build three times: each must leave the counts the
# others leave, and none may read a folder outside the build tree (the third is traced).
check_training() {
  local build="$1/build" run counts
  for run in 1 2 3; do
    rm -f "$build/profile/tarnbek_profile.h"
    if [ "$run" -eq 3 ]; then
      strace -f -y -e trace=getdents64,openat -o "$work/training.trace" \
        cmake --build "$build" --target tarnbek_profile >>"$1.log" 2>&1
    else
      cmake --build "$build" --target tarnbek_profile >>"$1.log" 2>&1
    fi || fail "the training in $build failed (log: $1.log)"
    counts="$work/counts.$run"
    mkdir -p "$counts"
    (cd "$build" && find . -name '*.gcda' | sort | while read -r f; do echo "$f $(cksum <"$f")"; done) >"$counts/list"
    [ -s "$counts/list" ] || fail "the training left no counts in $build"
  done
  for run in 2 3; do
    diff "$work/counts.1/list" "$work/counts.$run/list" >&2 || fail "training $run left other counts than training 1"
  done
  echo "   three trainings in a row: the same counts ($(wc -l <"$work/counts.1/list") files)"
  local outside
  outside="$(sed -n 's/^[0-9]* *getdents64([0-9]*<\([^>]*\)>.*/\1/p' "$work/training.trace" | sort -u |
             while read -r folder; do case "$folder/" in "$build"/*) ;; *) echo "$folder" ;; esac; done)"
  [ -z "$outside" ] || fail "the training reads folders outside the build tree: $(echo $outside)"
  grep -q 'getdents64(' "$work/training.trace" || fail "strace saw no folder read at all (trace: $work/training.trace)"
  echo "   the training reads no folder outside $build"
}

echo "== first build ($first)"
(umask 022 && TZ=UTC LC_ALL=C.UTF-8 clone_and_build "$first")
check_training "$first"
# Some seconds apart at least, whatever the machine's speed, and another machine's state: some
# hundreds of processes more, and another number of entries beside the second clone.
sleep 2
for ((i = 0; i < 300; i++)); do
  sleep 3600 </dev/null >/dev/null 2>&1 &
  others+=($!)
done
mkdir -p "$(dirname "$second")"
for ((i = 0; i < 37; i++)); do : >"$(dirname "$second")/neighbour.$i"; done
echo "== second build ($second), beside $(ls -A "$(dirname "$second")" | wc -l) entries, $(ls -d /proc/[0-9]* | wc -l) processes"
(umask 022 && TZ=Pacific/Kiritimati LC_ALL=C CLONE_MODES=go-rwx clone_and_build "$second")
kill "${others[@]}" 2>/dev/null || true
others=()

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
