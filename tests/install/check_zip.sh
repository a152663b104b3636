#!/usr/bin/env bash
# Builds the Windows ZIP with CPack in a Windows build folder and checks it: tarnbek.exe, a
# console program that needs no DLL beyond Windows' own and carries its version resource,
# beside README.TXT (the user's part of README), the Windows manual as TARNBEK.TXT, LICENSE.TXT
# and CHANGES.TXT, all with CR LF line ends; under wine, the packed program lists a file.
# Usage: tests/install/check_zip.sh [BUILD_DIR]   (default build-windows-tests)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
build_dir="${1:-build-windows-tests}"
case "$build_dir" in /*) ;; *) build_dir="$source_dir/$build_dir" ;; esac
export LC_ALL=C.UTF-8 TZ=UTC

fail() {
  echo "check_zip: FAIL: $*" >&2
  exit 1
}
for tool in cpack unzip x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$build_dir" && cpack -G ZIP -B "$work/out" >/dev/null)
zip="$(ls "$work"/out/tarnbek-*-win64.zip)"
entries="$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | grep -v '^$' | sort | tr '\n' ' ')"
[ "$entries" = "CHANGES.TXT LICENSE.TXT README.TXT TARNBEK.TXT tarnbek.exe " ] || fail "the ZIP holds: $entries"
version="$(sed -n 's/^project(tarnbek VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")"
[ "$(basename "$zip")" = "tarnbek-$version-win64.zip" ] || fail "the ZIP is not named for project()'s version $version"
unzip -q "$zip" -d "$work/unpacked"
dir="$(ls -d "$work"/unpacked/tarnbek-*-win64)"

# Only the system's own DLLs: the C++ run time is linked in.
headers="$(x86_64-w64-mingw32-objdump -p "$dir/tarnbek.exe")"
dlls="$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')"
for dll in $dlls; do
  case "$dll" in KERNEL32.DLL | MSVCRT.DLL | SHELL32.DLL | USER32.DLL | ADVAPI32.DLL) ;; *) fail "tarnbek.exe needs $dll" ;; esac
done
grep -q 'Subsystem.*(Windows CUI)' <<<"$headers" || fail "not a console program"
# No time stamp, as the link leaves it: the packed program is the build's own.
grep -qE '^Time/Date\s+Thu Jan  1 00:00:00 1970$' <<<"$headers" \
  || fail "tarnbek.exe carries a time stamp: $(grep '^Time/Date' <<<"$headers")"
# The version resource (type 16, RT_VERSION) and its strings, which are UTF-16.
sed -n '/The .rsrc Resource Directory/,$p' <<<"$headers" | grep -q 'Entry: ID: 0x000010,' \
  || fail "tarnbek.exe has no version resource"
resource="$(strings -a -el "$dir/tarnbek.exe" | tr '\n' '|')"
for field in "FileVersion|$version" "ProductVersion|$version" "ProductName|tarnbek" \
             "LegalCopyright|$(grep -m 1 '^Copyright (c) ' "$source_dir/LICENSE")"; do
  grep -qF "|$field|" <<<"|$resource" || fail "the version resource has no ${field/|/ }"
done

for text in README.TXT TARNBEK.TXT LICENSE.TXT CHANGES.TXT; do
  [ -s "$dir/$text" ] || fail "$text is empty"
  if tr -d '\r' < "$dir/$text" | cmp -s - "$dir/$text"; then fail "$text has no CR LF"; fi
  if grep -q $'[^\r]$' "$dir/$text"; then fail "$text has a line without CR"; fi
done
grep -q '^EXIT STATUS' <(tr -d '\r' < "$dir/TARNBEK.TXT") || fail "TARNBEK.TXT is not the formatted manual page"
if grep -q $'\b' "$dir/TARNBEK.TXT"; then fail "TARNBEK.TXT has overstriking"; fi
tr -d '\r' < "$dir/LICENSE.TXT" | cmp -s - "$source_dir/LICENSE" || fail "LICENSE.TXT is not LICENSE"
tr -d '\r' < "$dir/CHANGES.TXT" | cmp -s - "$source_dir/CHANGELOG.md" || fail "CHANGES.TXT is not CHANGELOG.md"
tr -d '\r' < "$dir/TARNBEK.TXT" | grep -q "tarnbek $version" || fail "TARNBEK.TXT's footer does not name $version"
# The Windows manual, not the POSIX page: the `/` case first, in its usage part, the statuses
# as cmd.exe and PowerShell show them, and nothing of terminals, signals or a system without drives.
manual="$(tr -d '\r' < "$dir/TARNBEK.TXT")"
sections="$(grep -E '^[A-Z][A-Z ]+$' <<<"$manual" | tr '\n' ' ')"
[ "${sections%%DESCRIPTION*}" = "NAME SYNOPSIS USAGE " ] || fail "TARNBEK.TXT's sections: $sections"
usage="$(sed -n '/^USAGE$/,/^DESCRIPTION$/p' <<<"$manual")"
grep -qE 'tarnbek +/help' <<<"$usage" || fail "TARNBEK.TXT's usage does not tell of /help"
grep -qE 'tarnbek +/\?' <<<"$usage" || fail "TARNBEK.TXT's usage does not tell of /?"
for word in %ERRORLEVEL% '$LASTEXITCODE' -1073741510 'Permission denied' CONIN$ '=X:' '\\SERVER\SHARE' 'scrollback'; do
  grep -qF -- "$word" <<<"$manual" || fail "TARNBEK.TXT does not tell of $word"
done
for word in terminfo O_CREAT SIGINT 'no drive letters' stty /dev/; do
  if grep -qF -- "$word" <<<"$manual"; then fail "TARNBEK.TXT tells of $word, which is not Windows"; fi
done
readme="$(tr -d '\r' < "$dir/README.TXT")"
for heading in '# tarnbek' '## Use' '## Exit status' '## The Windows host'; do
  grep -qxF -- "$heading" <<<"$readme" || fail "README.TXT has no $heading"
done
grep -A8 -xF '## The Windows host' <<<"$readme" | grep -qF 'tarnbek /help' || fail "README.TXT's Windows section does not begin with /help"
for text in '## Set-up' '## Benchmarks' '## Layout' 'cmake --' 'Tested here under wine' '<!--'; do
  if grep -qF -- "$text" <<<"$readme"; then fail "README.TXT holds the developers' $text"; fi
done

# The packed program itself, under the build's wine when there is one.
# Its own wineserver, started with the streams on /dev/null and stopped again, so that none
# of wine's processes outlives the check holding the caller's output open.
if [ -x "$build_dir/wine/run_under_wine" ] && [ -x "$build_dir/wine/wine_server" ]; then
  "$build_dir/wine/wine_server" start
  trap '"$build_dir/wine/wine_server" stop; rm -rf "$work"' EXIT
  cp "$source_dir/samples/sample.sig" "$work/SAMPLE.SIG"
  (cd "$work" && "$build_dir/wine/run_under_wine" "$dir/tarnbek.exe" sample.sig > "$work/listing") \
    || fail "the packed tarnbek.exe did not list the sample"
  [ -s "$work/listing" ] || fail "the packed tarnbek.exe wrote nothing"
fi
echo "check_zip: ok: $(basename "$zip")"
