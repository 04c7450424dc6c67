#!/bin/sh
# install-deps.sh -- install the Debian packages that building and testing
# nivora need, and nothing when they are all present already.
#
# Usage: tools/install-deps.sh [extra-package ...]
# The base list covers the build, the test suite and the benchmarks; extra
# arguments (used by `make sample-data`) are added to it.  apt-get runs
# directly as root and through sudo otherwise; `apt-get update` runs only
# when something is missing.
set -e

PACKAGES="
  build-essential cmake pkg-config
  tcl8.6 tk8.6 tcl8.6-dev tk8.6-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool imagemagick openbox
  clang libclang-rt-14-dev valgrind
  libproj-dev proj-bin libgif-dev libcairo2-dev
  libnetcdf-dev netcdf-bin libtiff-dev libgeotiff-dev libzstd-dev
  desktop-file-utils
  libcurl4-openssl-dev nginx-light wget openssl
  gdal-bin python3-matplotlib poppler-utils udunits-bin
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 dpkg-dev
  wine64 wine zip unzip
"

missing=""
for pkg in $PACKAGES "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    case "$status" in
        *" installed") ;;
        *) missing="$missing $pkg" ;;
    esac
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
echo "install-deps: installing$missing" >&2
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
