#!/usr/bin/env bash
# Configures the windows preset in a folder of its own three times: with the mingw-w64 compiler
# hidden (configure must stop naming its package and cache none of the build machine's tools),
# with it (the toolchain's compiler, ar and strip, and -O3 -DNDEBUG), and with a cache that
# holds the build machine's strip, as a folder made before the compiler was installed does
# (configure must refuse, telling how to start again). The compiler is hidden in a mount
# namespace of its own: root, or a kernel that lets a user make one (unshare -rm).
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
if [ "$(id -u)" -eq 0 ]; then unshare=(unshare -m); else unshare=(unshare -rm); fi
configure() {
  cmake -S "$source_dir" -B "$build" --preset windows >"$work/log" 2>&1
}
# The log as one line: CMake wraps its messages.
said() {
  tr -s '\n ' '  ' <"$work/log" | grep -qF -- "$1"
}
cached() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}

# Every program of the cross toolchain, hidden behind /dev/null (not executable: not found).
hide='for f in /usr/bin/'"$triple"'-*; do mount --bind /dev/null "$(readlink -f "$f")"; done'
if "${unshare[@]}" sh -c "$hide"' && exec "$@"' sh cmake -S "$source_dir" -B "$build" --preset windows \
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
