#!/usr/bin/env bash
# Fetches Debian's source package of the Fathom tablebase prober (the same
# version as libfathom-dev) and unpacks it, with Debian's own patches, into
# build-deps/fathom. CMake copies it into each build folder, applies the
# patch series in third_party/fathom there, and builds it into the engine,
# for Linux and for the Windows executable alike.
#
# Apt is pointed at a source entry of this machine's Debian suite, in a
# private folder, so the machine's own apt set-up is not changed. When the
# source cannot be had, the engine builds without tablebases.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=1.0+git.20190811.97fb5c-1
dest=$root/build-deps/fathom
[ -e "$dest/src/tbprobe.c" ] && [ "$(cat "$dest/.version" 2>/dev/null)" = "$version" ] && exit 0

apt=$root/build-deps/apt
suite=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
fail() {
  echo "could not fetch Debian's fathom source ($1): the engine builds without tablebases" >&2
  exit 0
}
[ -n "$suite" ] || fail "no Debian suite in /etc/os-release"
command -v dpkg-source >/dev/null 2>&1 || fail "dpkg-source (package dpkg-dev) missing"
rm -rf "$apt" "$dest"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
  > "$apt/sources.list"
opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o Debug::NoLocking=1)
# As root, apt hands downloads to its own user, who cannot write here.
[ "$(id -u)" -ne 0 ] || opts+=(-o APT::Sandbox::User=root)
apt-get -qq "${opts[@]}" update >/dev/null || fail "apt-get update"
(cd "$apt/src" && apt-get -qq "${opts[@]}" source "fathom=$version" >/dev/null 2>&1) || fail "apt-get source"
unpacked=$(find "$apt/src" -mindepth 1 -maxdepth 1 -type d -name 'fathom-*' | head -n 1)
[ -n "$unpacked" ] && [ -e "$unpacked/src/tbprobe.c" ] || fail "unexpected layout"
mv "$unpacked" "$dest"
echo "$version" > "$dest/.version"
rm -rf "$apt"
echo "Debian's fathom $version source in $dest" >&2
