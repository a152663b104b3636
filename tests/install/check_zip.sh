#!/usr/bin/env bash
# Builds the Windows ZIP with CPack in a Windows build folder and checks it: tarnbek.exe, a
# console program that needs no DLL beyond Windows' own, carries its version resource and no
# time stamp, beside SAMPLE.SIG and texts for Windows users (README.TXT, the Windows manual as
# TARNBEK.TXT, LICENSE.TXT, the released changes as CHANGES.TXT), plain text with CR LF line
# ends that Notepad reads right; a second ZIP, packed from inputs of other times in another
# time zone, is the same bytes; under wine, the packed program lists the sample as README.TXT
# shows it.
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
[ "$entries" = "CHANGES.TXT LICENSE.TXT README.TXT SAMPLE.SIG TARNBEK.TXT tarnbek.exe " ] || fail "the ZIP holds: $entries"
# Packed again as if hours later, in another time zone: the files it takes are given other
# times for that packing, and their own back after it.
find "$build_dir/package-text" "$build_dir/tarnbek.exe" -type f -printf '%T@ %p\n' >"$work/times"
find "$build_dir/package-text" "$build_dir/tarnbek.exe" -type f -exec touch -d '3 hours ago' {} +
(cd "$build_dir" && TZ=America/Los_Angeles cpack -G ZIP -B "$work/again" >/dev/null)
while read -r time path; do touch -d "@$time" "$path"; done <"$work/times"
cmp -s "$zip" "$work/again/$(basename "$zip")" || fail "a ZIP packed later differs from the first"
. "$here/version_rule.sh"
version="$(expected_version "$source_dir")"
[ "$(basename "$zip")" = "tarnbek-$version-win64.zip" ] || fail "the ZIP is not named for the version $version"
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
# grep without -q reads to the end: under pipefail, a writer cut off by an early exit of grep -q
# would fail the pipeline with SIGPIPE (seen on a two-core machine).
sed -n '/The .rsrc Resource Directory/,$p' <<<"$headers" | grep 'Entry: ID: 0x000010,' >/dev/null \
  || fail "tarnbek.exe has no version resource"
resource="$(strings -a -el "$dir/tarnbek.exe" | tr '\n' '|')"
for field in "FileVersion|$version" "ProductVersion|$version" "ProductName|tarnbek" \
             "LegalCopyright|$(grep -m 1 '^Copyright (c) ' "$source_dir/LICENSE")"; do
  grep -qF "|$field|" <<<"|$resource" || fail "the version resource has no ${field/|/ }"
done

for text in README.TXT TARNBEK.TXT LICENSE.TXT CHANGES.TXT; do
  [ -s "$dir/$text" ] || fail "$text is empty"
  # Notepad reads plain ASCII right, and UTF-8 only behind a byte-order mark.
  if LC_ALL=C grep -q '[^[:print:][:space:]]' "$dir/$text"; then
    [ "$(head -c 3 "$dir/$text" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$text has non-ASCII characters and no byte-order mark"
    iconv -f UTF-8 -t UTF-8 "$dir/$text" >/dev/null 2>&1 || fail "$text is not UTF-8"
  fi
  if tr -d '\r' < "$dir/$text" | cmp -s - "$dir/$text"; then fail "$text has no CR LF"; fi
  if grep -q $'[^\r]$' "$dir/$text"; then fail "$text has a line without CR"; fi
done
grep -q '^EXIT STATUS' <(tr -d '\r' < "$dir/TARNBEK.TXT") || fail "TARNBEK.TXT is not the formatted manual page"
if grep -q $'\b' "$dir/TARNBEK.TXT"; then fail "TARNBEK.TXT has overstriking"; fi
tr -d '\r' < "$dir/LICENSE.TXT" | cmp -s - "$source_dir/LICENSE" || fail "LICENSE.TXT is not LICENSE"
# The released entries of CHANGELOG.md, newest first, as plain text: "Unreleased" is not in a
# release, and Markdown's marks are not for Notepad.
changes="$(tr -d '\r' < "$dir/CHANGES.TXT")"
released="$(sed -n 's/^## \([0-9][0-9.]* ([0-9-]*)\)$/\1/p' "$source_dir/CHANGELOG.md" | tr '\n' '|')"
[ -n "$released" ] || fail "CHANGELOG.md has no released entry"
[ "$(grep -A1 -E '^[0-9]+\.[0-9]+\.[0-9]+ \(' <<<"$changes" | grep -vxE '=+|--' | tr '\n' '|')" = "$released" ] \
  || fail "CHANGES.TXT's releases are not CHANGELOG.md's: $released"
grep -qi 'unreleased' <<<"$changes" && fail "CHANGES.TXT holds the unreleased changes"
grep -qE '^#|`|\*\*|\]\(' <<<"$changes" && fail "CHANGES.TXT holds Markdown: $(grep -m1 -E '^#|`|\*\*|\]\(' <<<"$changes")"
first="$(awk '/^## [0-9]/ { released = 1 } released && /^- / { print; exit }' "$source_dir/CHANGELOG.md" | tr -d '`')"
grep -qxF -- "$first" <<<"$changes" || fail "CHANGES.TXT lacks the release's first line: $first"
tr -d '\r' < "$dir/TARNBEK.TXT" | grep "tarnbek $version" >/dev/null || fail "TARNBEK.TXT's footer does not name $version"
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
# Without groff's breaking of words at line ends, and with words where the terminal page has a
# multiplication sign.
if grep -qE '[a-z]-$' <<<"$manual"; then fail "TARNBEK.TXT breaks a word at a line's end: $(grep -m1 -E '[a-z]-$' <<<"$manual")"; fi
if grep -qE '[a-z]x[0-9]' <<<"$manual"; then fail "TARNBEK.TXT has $(grep -oE -m1 '[a-z]+x[0-9]' <<<"$manual")"; fi
grep -qF 'tarnbek SAMPLE.SIG' <<<"$manual" || fail "TARNBEK.TXT's example does not list SAMPLE.SIG"
cmp -s "$dir/SAMPLE.SIG" "$source_dir/samples/sample.sig" || fail "SAMPLE.SIG is not the project's sample"

# README.TXT, written for Windows users: how to run it from cmd.exe and PowerShell, the
# statuses, the console, the manual; its list of the ZIP's files is the ZIP's; nothing of POSIX,
# of the sources or their build, and no Markdown.
readme="$(tr -d '\r' < "$dir/README.TXT")"
for word in cmd.exe PowerShell '.\tarnbek SAMPLE.SIG' %ERRORLEVEL% '$LASTEXITCODE' -1073741510 141 \
            'File is not a signature file' 'code page 437' scrollback TARNBEK.TXT Notepad; do
  grep -qF -- "$word" <<<"$readme" || fail "README.TXT does not tell of $word"
done
listed="$(sed -n '/^What is in this ZIP$/,/^Running it$/p' <<<"$readme" | sed -n 's/^  \([A-Za-z.]*\.[A-Za-z]*\)  .*/\1/p' | sort | tr '\n' ' ')"
[ "$listed" = "$entries" ] || fail "README.TXT lists $listed; the ZIP holds $entries"
for text in FIFO SIGSTOP SIGINT signal 128 wine Wine POSIX terminfo /dev/ stty src/ .cpp cmake Win32 bench \
            'see below' '<!--' '`' '**' ']('; do
  if grep -qF -- "$text" <<<"$readme"; then fail "README.TXT holds $text, which is not for Windows users"; fi
done
if grep -qE '^#' <<<"$readme"; then fail "README.TXT has a Markdown heading"; fi

# The packed program itself, under the build's wine when there is one.
# Its own wineserver, started with the streams on /dev/null and stopped again, so that none
# of wine's processes outlives the check holding the caller's output open.
if [ -x "$build_dir/wine/run_under_wine" ] && [ -x "$build_dir/wine/wine_server" ]; then
  "$build_dir/wine/wine_server" start
  trap '"$build_dir/wine/wine_server" stop; rm -rf "$work"' EXIT
  # The packed sample, as README.TXT and the manual's example list it.
  (cd "$dir" && "$build_dir/wine/run_under_wine" "$dir/tarnbek.exe" SAMPLE.SIG > "$work/listing") \
    || fail "the packed tarnbek.exe did not list SAMPLE.SIG"
  shown="$(sed -n '/^The first lines of the sample/,/^To keep/p' <<<"$readme" | sed -n 's/^  //p')"
  [ -n "$shown" ] || fail "README.TXT shows no listing of the sample"
  [ "$(tr -d '\r' < "$work/listing" | head -n "$(wc -l <<<"$shown")")" = "$shown" ] \
    || fail "README.TXT's lines of the sample are not its listing: $(head -4 "$work/listing")"
fi
echo "check_zip: ok: $(basename "$zip")"
