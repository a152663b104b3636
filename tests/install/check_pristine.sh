#!/usr/bin/env bash
# README's set-up on a machine where nothing is installed: in a minbase Debian 12 root made by
# mmdebstrap from this machine's own package sources, README's install line (less its sudo)
# and its two set-up commands, as README gives them; the first must list the sample, the
# second run tests with none failed. Then the package lists must agree: with pkg-config added,
# configure gives the same compile flags. In a second root at the same time, .ci/packages
# installed and the ci preset configured. The base root is made once a day and kept as a
# tarball in $TARNBEK_PRISTINE_CACHE (/var/cache/tarnbek-pristine). Needs root.
# Usage: tests/install/check_pristine.sh [--readme FILE] [--packages FILE]
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
readme="$source_dir/README.md"
package_list="$source_dir/.ci/packages"
while [ $# -gt 0 ]; do
  case $1 in
    --readme) readme="$(realpath "$2")"; shift 2 ;;
    --packages) package_list="$(realpath "$2")"; shift 2 ;;
    *) echo "usage: $0 [--readme FILE] [--packages FILE]" >&2; exit 2 ;;
  esac
done
cache="${TARNBEK_PRISTINE_CACHE:-/var/cache/tarnbek-pristine}"
export LC_ALL=C.UTF-8

fail() {
  echo "check_pristine: FAIL: $*" >&2
  exit 1
}
say() { echo "check_pristine: $*"; }
[ "$(id -u)" -eq 0 ] || fail "needs root (mmdebstrap, chroot and mounts)"

# README's code line after the marker comment that names it.
readme_line() {
  awk -v marker="<!-- $1:" 'index($0, marker) == 1 { found = 1; next }
    found && /^    [^ ]/ { sub(/^    /, ""); print; exit }' "$readme"
}
install_line="$(readme_line "install line")"
listing_command="$(readme_line "listing command")"
test_command="$(readme_line "test command")"
[ -n "$install_line" ] || fail "README has no install line (a code line after <!-- install line: ... -->)"
[ -n "$listing_command" ] || fail "README has no listing command (<!-- listing command: ... -->)"
[ -n "$test_command" ] || fail "README has no test command (<!-- test command: ... -->)"
# A leading sudo, of the line and of each command after &&, is what a user who is not root types.
install_line="$(printf '%s' "$install_line" | sed -e 's/^sudo //' -e 's/&& *sudo /\&\& /g')"

work="$(mktemp -d /var/tmp/tarnbek-pristine.XXXXXX)"
mounted=()
ci_job=""
cleanup() {
  local i
  if [ -n "$ci_job" ] && kill -0 "$ci_job" 2>/dev/null; then
    kill -- "-$ci_job" 2>/dev/null || true
    wait "$ci_job" 2>/dev/null || true
  fi
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  # Only after every mount is gone: rm must never reach the machine's /dev or /proc.
  if ! grep -q " $work/" /proc/mounts; then rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

command -v mmdebstrap >/dev/null ||
  { DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends mmdebstrap >/dev/null; } ||
  { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends mmdebstrap >/dev/null; } ||
  fail "mmdebstrap could not be installed"

# The base root, once a day: minbase, from the sources this machine's apt uses.
mkdir -p "$cache"
base="$cache/bookworm-minbase-$(date -u +%Y-%m-%d).tar"
if [ ! -s "$base" ]; then
  sources=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && sources+=("$f")
  done
  [ ${#sources[@]} -gt 0 ] || fail "this machine has no apt sources"
  say "making the base root ($base)"
  mmdebstrap --quiet --variant=minbase --format=tar bookworm "$base.$$.part" "${sources[@]}" ||
    { rm -f "$base.$$.part"; fail "mmdebstrap failed"; }
  mv "$base.$$.part" "$base"
  find "$cache" -name 'bookworm-minbase-*.tar' ! -name "$(basename "$base")" -delete
fi

# A root from the base with the tree's files (as git tracks them) in /src, and the mounts a
# build and tmux need.
make_root() {
  local root=$1
  mkdir -p "$root"
  tar -x -C "$root" -f "$base"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  mkdir -p "$root/src"
  git -C "$source_dir" ls-files -z | (cd "$source_dir" && tar --null -T - -c) | tar -x -C "$root/src"
  [ "$readme" = "$source_dir/README.md" ] || cp "$readme" "$root/src/README.md"
  [ "$package_list" = "$source_dir/.ci/packages" ] || cp "$package_list" "$root/src/.ci/packages"
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
  mount --bind /dev "$root/dev" && mounted+=("$root/dev")
  mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")
}
# Runs a shell command line in a root, in /src, with a user's plain environment.
in_root() {
  local root=$1
  shift
  local proxies=()
  local name
  for name in http_proxy https_proxy no_proxy; do
    [ -z "${!name:-}" ] || proxies+=("$name=${!name}")
  done
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LC_ALL=C.UTF-8 TERM=xterm DEBIAN_FRONTEND=noninteractive "${proxies[@]}" \
    /bin/sh -c "cd /src && $1"
}

start=$SECONDS
base_packages=$(tar -x -O -f "$base" ./var/lib/dpkg/status | grep -c '^Package:')
make_root "$work/readme"
make_root "$work/ci"

# The second root, beside the first: CI's package list and the ci preset's configure. In a
# process group of its own (set -m), so that a failure of the first can end it.
set -m
(
  set -e
  # A name:ARCH package needs its architecture first.
  for a in $(sed -e 's/#.*//' "$package_list" | grep -o ':[a-z0-9]*$' | sort -u | tr -d :); do
    chroot "$work/ci" dpkg --add-architecture "$a"
  done
  in_root "$work/ci" 'apt-get update -q && apt-get install -y -q --no-install-recommends $(sed -e "s/#.*//" .ci/packages)'
  in_root "$work/ci" 'CMAKE_GENERATOR=Ninja cmake --preset ci'
) >"$work/ci.log" 2>&1 &
ci_job=$!
set +m
cd "$source_dir"

# yes answers apt-get's question: the line is run as a user types it.
say "README's install line: $install_line"
{ yes || true; } | in_root "$work/readme" "$install_line" >"$work/install.log" 2>&1 ||
  { tail -20 "$work/install.log" >&2; fail "README's install line failed"; }
say "it installed $(($(chroot "$work/readme" dpkg-query -W | wc -l) - base_packages)) packages ($((SECONDS - start)) s)"

say "README's listing command: $listing_command"
in_root "$work/readme" "$listing_command" >"$work/listing.log" 2>&1 ||
  { tail -30 "$work/listing.log" >&2; fail "README's listing command failed"; }
grep -q $'^1, MAIN, 1.2, length = 3\r$' "$work/listing.log" ||
  { tail -30 "$work/listing.log" >&2; fail "README's listing command did not list the sample"; }
say "it built tarnbek and listed the sample ($((SECONDS - start)) s)"

say "README's test command: $test_command"
in_root "$work/readme" "$test_command" >"$work/tests.log" 2>&1 ||
  { tail -40 "$work/tests.log" >&2; fail "README's test command failed"; }
summary="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$work/tests.log" | tail -1)"
case $summary in
  "100% tests passed, 0 tests failed out of 0" | "") fail "README's test command ran no tests" ;;
  "100% tests passed, 0 tests failed out of "*) ;;
  *) fail "README's test command: $summary" ;;
esac
# The real terminal emulators' cases are an optional part, with packages of their own.
left_out="$(grep "tests are left out\|not found (Debian" "$work/tests.log" | grep -v "(Emulators/RealTerminal\." || true)"
[ -z "$left_out" ] || fail "README's install line leaves tests out: $(head -3 <<<"$left_out")"
say "it ran the tests: $summary ($((SECONDS - start)) s)"

# The program's compile must not depend on which other tools the machine has: pkg-config,
# installed by CI and by many machines, changes no flag.
flags() { find "$work/readme/src/build" -name flags.make -o -name link.txt | sort | xargs cat | md5sum; }
before="$(flags)"
in_root "$work/readme" 'apt-get install -y -q --no-install-recommends pkg-config && cmake --preset release' \
  >"$work/pkg-config.log" 2>&1 || { tail -20 "$work/pkg-config.log" >&2; fail "configure with pkg-config failed"; }
[ "$(flags)" = "$before" ] || fail "installing pkg-config changed the build's compile or link flags"
say "with pkg-config installed, the compile and link flags are the same"

wait "$ci_job" || { tail -30 "$work/ci.log" >&2; fail ".ci/packages installed, the ci preset does not configure"; }
say ".ci/packages: $(sed -e 's/#.*//' "$package_list" | wc -w) named, $(($(chroot "$work/ci" dpkg-query -W | wc -l) - base_packages)) installed; the ci preset configures"
say "passed in $((SECONDS - start)) s"
