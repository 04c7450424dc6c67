#!/bin/sh
# map-bench.sh -- figures of the map for analysis.
#
# Usage: bench/map-bench.sh NIVORA ARCHIVE-BENCH MKFIXTURE WORKDIR
# Makes WORKDIR/archive-data hold the archive benchmark's 552 monthly
# files (through ARCHIVE-BENCH's data mode, once), then runs
# bench/map-bench.tcl in wish under a private X server: the viewer NIVORA
# opens them and times an anomaly map, the median ice edge, zoom and pan
# steps at 3x and a regional extent series.  Prints figures; it is not a
# test.
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
nivora=${1:?usage: map-bench.sh NIVORA ARCHIVE-BENCH MKFIXTURE WORKDIR}
archive_bench=$2
mkfixture=$3
work=$4
"$src/tests/xvfb-run.sh" "$archive_bench" data "$mkfixture" "$work/archive-data" || exit 1
wish=$(command -v wish8.6 || command -v wish)
XDG_CACHE_HOME=$work/map-bench-cache
export XDG_CACHE_HOME
exec "$src/tests/xvfb-run.sh" "$wish" "$here/map-bench.tcl" "$nivora" "$work/archive-data"
