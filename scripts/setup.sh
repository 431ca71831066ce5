#!/usr/bin/env bash
# Installs what building and testing Vespin needs, on a Debian-like machine,
# when it is missing: a C++20 compiler, CMake, GoogleTest and the Fathom
# library that probes Syzygy tablebases (the build goes on without it).
set -euo pipefail

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
if ! [ -e /usr/include/gtest/gtest.h ] && ! [ -e /usr/local/include/gtest/gtest.h ]; then
  need+=(libgtest-dev)
fi
if ! [ -e /usr/include/tbprobe.h ]; then
  need+=(libfathom-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1; then SUDO=sudo; else SUDO=; fi
  echo "installing: ${need[*]}" >&2
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
