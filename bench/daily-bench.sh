#!/bin/sh
# daily-bench.sh -- figures of the daily data.
#
# Usage: bench/daily-bench.sh MKDAILY BENCH-DAILY NIVORA WORKDIR
# Makes WORKDIR/daily-data hold 16,500 daily files of the north in the
# CDR v4 layout (once, through MKDAILY), runs BENCH-DAILY on them (the plain loop, the day store
# written, opened, stepped, and the series), then times the daily extent
# chart with every year drawn in the real program NIVORA, under a private
# X server.  Prints figures; it is not a test.
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
mkdaily=${1:?usage: daily-bench.sh MKDAILY BENCH-DAILY NIVORA WORKDIR}
bench=$2
nivora=$3
work=$4
data=$work/daily-data
mkdir -p "$data" || exit 1
"$mkdaily" "$data" 1978-10-26 16500 || exit 1
"$bench" "$data" "$work/daily-bench.days" || exit 1
wish=$(command -v wish8.6 || command -v wish)
exec "$src/tests/xvfb-run.sh" "$wish" "$here/daily-bench.tcl" "$nivora" "$work"
