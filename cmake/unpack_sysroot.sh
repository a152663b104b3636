#!/bin/sh
# Unpacks Debian packages of another architecture into a folder of the build's own (a
# sysroot), for a cross-build whose target libraries cannot be installed on this machine.
# Usage: unpack_sysroot.sh ARCH DIR PACKAGE...   (the architecture must be known to dpkg and
# apt's lists fetched: dpkg --add-architecture ARCH && apt-get update).
set -eu
arch=$1
dir=$2
shift 2
if [ -e "$dir/.unpacked" ]; then exit 0; fi
rm -rf "$dir"
mkdir -p "$dir/.debs"
cd "$dir/.debs"
names=
for package in "$@"; do names="$names $package:$arch"; done
# Run as root into a folder apt's own user cannot write: the download is not sandboxed.
# shellcheck disable=SC2086
apt-get download -q=2 -o APT::Sandbox::User=root $names ||
  { echo "unpack_sysroot: cannot download$names" >&2; exit 1; }
for deb in *.deb; do dpkg-deb -x "$deb" "$dir"; done
# The packages' absolute links (libtinfo.so -> /lib/...) point into the sysroot instead.
find "$dir" -type l | while read -r link; do
  target=$(readlink "$link")
  case $target in /*) ln -sfn "$dir$target" "$link" ;; esac
done
# qemu-user's -L shows a program the sysroot's folder for every absolute name found in it,
# "/" too: the machine's other top-level folders are linked in, so that a program that reads
# the root's entries (tarnbek's name lookup does) still finds /dev, /tmp and the rest.
for entry in /*; do
  name=${entry#/}
  [ -e "$dir/$name" ] || [ -L "$dir/$name" ] || ln -s "$entry" "$dir/$name"
done
touch "$dir/.unpacked"
