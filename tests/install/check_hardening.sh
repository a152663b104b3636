#!/usr/bin/env bash
# Checks that the program is built hardened: in a Linux build, the flags on every compile and
# link line of tarnbek and hardening-check's yes for PIE, stack protector, checked (fortified)
# functions, read-only relocations and immediate binding; in a Windows build, the PE
# characteristics of tarnbek.exe that randomise its addresses and forbid executing its data.
# Usage: tests/install/check_hardening.sh BUILD_DIR...   (each a Linux or a Windows build)
set -euo pipefail
export LC_ALL=C.UTF-8

fail() {
  echo "check_hardening: FAIL: $*" >&2
  exit 1
}
[ $# -gt 0 ] || fail "usage: check_hardening.sh BUILD_DIR..."

# The commands that compile tarnbek's sources and link it, one a line, as the generator runs them.
build_commands() {
  local build=$1
  if [ -f "$build/build.ninja" ]; then
    ninja -C "$build" -t commands tarnbek
  else
    # Makefiles: each object's flags, and the link line.
    local dir
    for dir in "$build"/CMakeFiles/tarnbek.dir "$build"/CMakeFiles/tarnbek_*.dir; do
      [ ! -f "$dir/flags.make" ] || sed -n 's/^CXX_FLAGS = /compile: /p' "$dir/flags.make" | sed "s|\$| $(sed -n 's/^CXX_DEFINES = //p' "$dir/flags.make")|"
    done
    [ ! -f "$build/CMakeFiles/tarnbek.dir/link.txt" ] || cat "$build/CMakeFiles/tarnbek.dir/link.txt"
  fi
}

check_linux() {
  local build=$1 program=$1/tarnbek
  command -v hardening-check >/dev/null || fail "hardening-check is missing (Debian package devscripts)"
  local commands
  commands="$(build_commands "$build")"
  local x86=no
  case "$(sed -n 's/^set(CMAKE_SYSTEM_PROCESSOR "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeSystem.cmake | head -n 1)" in
    x86_64 | AMD64 | amd64 | i?86) x86=yes ;;
  esac
  local lines=0 line flag
  while IFS= read -r line; do
    # The compiles of the program's own sources and its link; not the rules that run the training.
    [[ "$line" =~ \ -c\ [^\ ]*/src/(main|listing|runtime|platform)/ || " $line " == *" -o tarnbek "* || "$line" == compile:* ]] \
      || continue
    lines=$((lines + 1))
    for flag in -fstack-protector-strong -fstack-clash-protection; do
      [[ " $line " == *" $flag "* ]] || fail "a line lacks $flag: $line"
    done
    [ $x86 = no ] || [[ " $line " == *" -fcf-protection "* ]] || fail "a line lacks -fcf-protection: $line"
    case "$line" in
      *" -o tarnbek"*)
        # LINKER: as GCC's driver or clang's takes it.
        [[ " $line " == *" -Wl,-z,relro,-z,now "* || " $line " == *" -Xlinker -z -Xlinker relro -Xlinker -z -Xlinker now "* ]] \
          || fail "the link lacks -z relro -z now: $line"
        [[ " $line " == *" -pie "* ]] || fail "the link lacks -pie: $line" ;;
      *)
        [[ " $line " =~ \ -D_FORTIFY_SOURCE=[23]\  ]] || fail "a compile lacks -D_FORTIFY_SOURCE: $line"
        [[ " $line " == *" -fPIE "* || " $line " == *" -fPIC "* ]] || fail "a compile lacks -fPIE: $line" ;;
    esac
  done <<<"$commands"
  [ "$lines" -gt 1 ] || fail "found no compile or link line of tarnbek in $build"
  echo "   $lines compile and link lines of tarnbek carry the flags"

  # Control-flow protection cannot show yes where the C start files lack its property (Debian
  # 12's), and stack-clash protection shows "unknown" where no frame is large enough to need a
  # probe: both are printed, not required.
  local report feature
  report="$(hardening-check "$program" || true)"
  sed 's/^/   /' <<<"$report"
  for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
                 "Read-only relocations" "Immediate binding"; do
    grep -q "^ $feature: yes" <<<"$report" || fail "$program: $feature is not yes"
  done
}

check_windows() {
  local program=$1/tarnbek.exe objdump
  objdump="$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$1/CMakeCache.txt")"
  [ -x "$objdump" ] || objdump=objdump
  local headers wanted=(DYNAMIC_BASE NX_COMPAT)
  headers="$("$objdump" -p "$program")"
  # High-entropy addresses are a 64-bit program's.
  grep -q '^Magic.*20b.*(PE32+)' <<<"$headers" && wanted+=(HIGH_ENTROPY_VA)
  local c
  for c in "${wanted[@]}"; do
    sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p' <<<"$headers" | grep -qw "$c" \
      || fail "$program lacks $c"
  done
  echo "   $program: ${wanted[*]}"
}

for build in "$@"; do
  [ -f "$build/CMakeCache.txt" ] || fail "$build is not a build folder"
  if [ -f "$build/tarnbek.exe" ]; then
    check_windows "$build"
  elif [ -f "$build/tarnbek" ]; then
    check_linux "$build"
  else
    fail "$build holds no tarnbek: build it first"
  fi
done
echo "check_hardening: passed"
