#!/bin/sh
# viewer-bench.sh -- figures of the viewer in the real program.
#
# Usage: bench/viewer-bench.sh NIVORA [DATA-ROOT]
# Runs bench/viewer-bench.tcl in wish under a private X server: the median
# time of one point query, the animation's frame rate, and the peak
# resident memory of the program with a data set loaded beside plain wish
# holding the same twelve images.  DATA-ROOT (default: the source tree)
# is where data/n is looked for; without it images are generated in the
# current directory.  Prints figures; it is not a test.
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
nivora=${1:?usage: viewer-bench.sh NIVORA [DATA-ROOT]}
root=${2:-$src}
case $nivora in
    /*) ;;
    *) nivora=$(pwd)/$nivora ;;
esac
wish=$(command -v wish8.6 || command -v wish)
exec "$src/tests/xvfb-run.sh" "$wish" "$here/viewer-bench.tcl" "$nivora" "$wish" "$root"
