#!/usr/bin/env bash
# Installs what building and testing Vespin needs, on a Debian-like machine,
# when it is missing: a C compiler and the C++20 compilers (clang++, which
# builds the faster engine and is the default, and g++), CMake, GoogleTest,
# and the source of the Fathom library that probes Syzygy tablebases, built
# into the engine with our patches (scripts/fathom_source.sh; the build goes
# on without tablebases when the source cannot be had).
#
#   scripts/setup.sh            the Linux build and its tests
#   scripts/setup.sh windows    also the mingw-w64 cross compiler (posix
#                               threads) for vespin.exe, and Wine to test it
set -euo pipefail

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v clang++ >/dev/null 2>&1 || need+=(clang)
command -v make >/dev/null 2>&1 || need+=(make)
if ! [ -e /usr/include/gtest/gtest.h ] && ! [ -e /usr/local/include/gtest/gtest.h ]; then
  need+=(libgtest-dev)
fi
command -v gcc >/dev/null 2>&1 || need+=(gcc)
# dpkg-source unpacks the Fathom source package, patch applies ours to it.
command -v dpkg-source >/dev/null 2>&1 || need+=(dpkg-dev)
command -v patch >/dev/null 2>&1 || need+=(patch)
if [ "${1:-}" = windows ]; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-x86-64-posix)
  command -v x86_64-w64-mingw32-gcc-posix >/dev/null 2>&1 || need+=(gcc-mingw-w64-x86-64-posix)
  # wine64 alone runs 64-bit programs; the wine package gives the `wine` command.
  command -v wine >/dev/null 2>&1 || need+=(wine wine64)
fi
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1; then SUDO=sudo; else SUDO=; fi
  echo "installing: ${need[*]}" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
"$(dirname "$0")/fathom_source.sh"
