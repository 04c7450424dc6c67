#!/bin/sh
# make_reader_seeds.sh --
#
#	Writes the committed seed corpus of the archive's reader targets
#	(seeds/flat, seeds/geotiff, seeds/netcdf_bytes) from fixtures of the
#	archive's tests.  Each seed is one byte choosing the file's name in
#	fuzz_reader.cpp's table, then the fixture's bytes.
#
#	Usage: sh make_reader_seeds.sh MKFIXTURE   (the built fixture writer,
#	e.g. out/tests/archive/mkfixture; the seeds go beside this script)

set -e
mkfixture=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# seed TARGET NAME INDEX FAMILY HEMISPHERE YEAR MONTH [OPTION ...]
seed() {
    target=$1 name=$2 index=$3
    shift 3
    family=$1 hemisphere=$2 year=$3 month=$4
    shift 4
    "$mkfixture" "$family" "$hemisphere" "$year" "$month" "$work/file" "$@" \
	>/dev/null
    mkdir -p "$here/seeds/$target"
    { printf "\\$(printf %03o "$index")"; cat "$work/file"; } \
	>"$here/seeds/$target/$name"
}

seed flat nt1-north 0 nt1 N 1985 1
seed flat bt-south 3 bt S 2015 10
seed geotiff north 0 g02135 N 2019 8
seed geotiff south-corner 1 g02135 S 2020 10 --break corner
seed netcdf_bytes cdr4-north 0 cdr4 N 2017 9
seed netcdf_bytes cdr5-south 0 cdr5 S 2023 1
seed netcdf_bytes nt2-north 0 nt2 N 1990 5
seed netcdf_bytes ancillary-south 129 ancillary S 0 0
seed netcdf_bytes cdr4-by-coordinates 0 cdr4 N 2004 6 --no-geotransform --no-flags
