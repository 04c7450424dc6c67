#!/bin/sh
# archive-bench.sh -- figures of the archive of real data.
#
# Usage: bench/archive-bench.sh PROGRAM MKFIXTURE LOOP WORKDIR MAPS
# Runs the archive benchmark program under a private X server: first the
# timings (which write 552 monthly files into WORKDIR/archive-data once,
# and the cache beside them), then, in a fresh process, the resident
# memory added by opening that archive beside the twelve bundled maps of
# MAPS.  Prints figures; it is not a test.
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
program=${1:?usage: archive-bench.sh PROGRAM MKFIXTURE LOOP WORKDIR MAPS}
mkfixture=$2
loop=$3
work=$4
maps=$5
"$src/tests/xvfb-run.sh" "$program" timing "$mkfixture" "$loop" "$work/archive-data" || exit 1
exec "$src/tests/xvfb-run.sh" "$program" memory "$work/archive-data" "$maps" "$work/archive-bench-cache"
