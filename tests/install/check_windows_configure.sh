#!/usr/bin/env bash
# Configures the windows preset in a folder of its own three times: with no mingw-w64 program
# on the path (configure must stop naming the compiler's package and cache none of the build
# machine's tools), then with them (the toolchain's ar and strip, and -O3 -DNDEBUG), then
# with a cache that holds the build machine's strip, as a folder made before the compiler was
# installed does (configure must refuse, telling how to start again). The first path is a
# folder of links to every program but the cross toolchain's, and CMake is told to search
# only the path: no root, no mounts.
# Usage: tests/install/check_windows_configure.sh
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
triple=x86_64-w64-mingw32
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build="$work/build-windows"

fail() {
  echo "check_windows_configure: FAIL: $*" >&2
  exit 1
}
command -v "$triple-g++-posix" >/dev/null || fail "$triple-g++-posix is missing (Debian: g++-mingw-w64-x86-64-posix)"
configure() {
  cmake -S "$source_dir" -B "$build" --preset windows -UCMAKE_FIND_USE_CMAKE_SYSTEM_PATH >"$work/log" 2>&1
}
# The log as one line: CMake wraps its messages.
said() {
  tr -s '\n ' '  ' <"$work/log" | grep -qF -- "$1"
}
cached() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}

bin="$work/bin"
mkdir "$bin"
for f in /usr/local/bin/* /usr/bin/* /bin/*; do
  case ${f##*/} in *-w64-mingw32-*) continue ;; esac
  [ -f "$f" ] && [ -x "$f" ] || continue
  [ -e "$bin/${f##*/}" ] || ln -s "$f" "$bin/${f##*/}"
done
if PATH="$bin" cmake -S "$source_dir" -B "$build" --preset windows -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF \
     >"$work/log" 2>&1; then
  fail "configure without $triple-g++-posix succeeded"
fi
said "$triple-g++-posix not found (Debian: g++-mingw-w64-x86-64-posix)" ||
  { cat "$work/log" >&2; fail "configure without the compiler did not name its package"; }
if [ -f "$build/CMakeCache.txt" ] && [ -n "$(cached CMAKE_AR)$(cached CMAKE_STRIP)" ]; then
  fail "configure without the compiler cached tools: $(cached CMAKE_AR) $(cached CMAKE_STRIP)"
fi
echo "check_windows_configure: without the compiler, configure stops naming its package"

configure || { cat "$work/log" >&2; fail "configure with the compiler failed in the same folder"; }
for tool in CMAKE_AR CMAKE_STRIP; do
  case "$(basename "$(cached $tool)")" in
    "$triple"-*) ;;
    *) fail "$tool is $(cached $tool), not the toolchain's" ;;
  esac
done
[ "$(cached CMAKE_CXX_FLAGS_RELEASE)" = "-O3 -DNDEBUG" ] ||
  fail "CMAKE_CXX_FLAGS_RELEASE is '$(cached CMAKE_CXX_FLAGS_RELEASE)'"
echo "check_windows_configure: then with it, the same folder has the toolchain's ar, strip and flags"

sed -i "s|^CMAKE_STRIP:FILEPATH=.*|CMAKE_STRIP:FILEPATH=/usr/bin/strip|" "$build/CMakeCache.txt"
if configure; then fail "a folder caching /usr/bin/strip was configured"; fi
said "CMAKE_STRIP=/usr/bin/strip" && said "delete the folder (rm -rf $build) and configure again" ||
  { cat "$work/log" >&2; fail "the refusal does not name the tool and the way out"; }
echo "check_windows_configure: a folder caching the build machine's strip is refused, with the way out"
