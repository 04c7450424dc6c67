#!/bin/sh
# startup.sh -- start-up time of nivora beside wish, exec to first window
# mapped.
#
# Usage: startup.sh PROGRAM WISH MAIN VIEWER [RUNS]
#   PROGRAM  the benchmark build of nivora: MAIN as its main script and the
#            viewer built in, so it reads nothing from disk
#   WISH     plain wish, which runs "MAIN VIEWER", reading the same viewer
#            script and its libraries from disk
# Both end once their first window is mapped, with status 0 only when the
# viewer has reached its start-up dialog (startup-main.tcl).  Run under a
# display (the run-bench-startup target uses tests/xvfb-run.sh).  Uses
# hyperfine when present, else a loop timed with date that alternates the
# two; prints the mean and median of each and their ratios (nivora / wish;
# the target is a ratio of at most 0.8).
# STARTUP_NO_HYPERFINE=1 forces the loop.  STARTUP_IM_PROBE names
# im_open, which then prints the time of the X input method's opening
# that Tk does in both programs (a share of either figure that neither
# can avoid).
set -e
program=$1
wish=$2
main=$3
viewer=$4
runs=${5:-40}

[ -n "$DISPLAY" ] || { echo "startup.sh: no display" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# What wish lacks of the program's commands, written by the program
# (startup-main.tcl) and sourced by wish before the viewer.
STARTUP_WRITE_PRELUDE=$tmp/prelude.tcl "$program" || {
    echo "startup.sh: '$program' did not write the prelude" >&2
    exit 1
}
export STARTUP_PRELUDE=$tmp/prelude.tcl
# Each side must really reach its first window.
for cmd in "$program" "$wish $main $viewer"; do
    timeout 20 $cmd >/dev/null 2>&1 || {
        echo "startup.sh: '$cmd' did not start and map a window" >&2
        exit 1
    }
done

if [ -z "$STARTUP_NO_HYPERFINE" ] && command -v hyperfine >/dev/null 2>&1; then
    hyperfine -N --style basic --warmup 5 --runs "$runs" \
        --export-csv "$tmp/times.csv" \
        -n nivora "$program" -n wish "$wish $main $viewer"
    # command,mean,stddev,median,user,system,min,max (seconds)
    awk -F, 'NR > 1 { mean[$1] = $2 * 1000; median[$1] = $4 * 1000 }
        END { printf "start-up to first window: nivora %.1f ms, wish %.1f ms (means), ratio %.2f\n",
                     mean["nivora"], mean["wish"], mean["nivora"] / mean["wish"]
              printf "medians: nivora %.1f ms, wish %.1f ms, ratio %.2f\n",
                     median["nivora"], median["wish"], median["nivora"] / median["wish"] }' \
        "$tmp/times.csv"
else
    i=0
    while [ $i -lt $((runs + 5)) ]; do
        for side in nivora wish; do
            if [ $side = nivora ]; then set -- "$program"; else set -- "$wish" "$main" "$viewer"; fi
            t0=$(date +%s%N)
            "$@" >/dev/null 2>&1
            t1=$(date +%s%N)
            # The first five rounds warm the caches and are not counted.
            [ $i -lt 5 ] || echo "$side $(( (t1 - t0) / 1000 ))" >>"$tmp/times"
        done
        i=$((i + 1))
    done
    for side in nivora wish; do
        grep "^$side " "$tmp/times" | sort -k2 -n >"$tmp/$side"
    done
    cat "$tmp/nivora" "$tmp/wish" | awk '
        { v[$1, ++n[$1]] = $2 / 1000; sum[$1] += $2 / 1000 }
        function median(s) { return (v[s, int((n[s] + 1) / 2)] + v[s, int(n[s] / 2) + 1]) / 2 }
        END { a = sum["nivora"] / n["nivora"]; b = sum["wish"] / n["wish"]
              printf "start-up to first window: nivora %.1f ms, wish %.1f ms (means of %d runs), ratio %.2f\n",
                     a, b, n["nivora"], a / b
              printf "medians: nivora %.1f ms, wish %.1f ms, ratio %.2f\n",
                     median("nivora"), median("wish"), median("nivora") / median("wish") }'
fi
if [ -n "$STARTUP_IM_PROBE" ]; then
    for i in 1 2 3 4 5 6 7 8 9; do
        "$STARTUP_IM_PROBE"
    done | sort -n | awk '{ v[NR] = $1 }
        END { printf "of which Tk opening the X input method (both alike): %.1f ms (median of %d)\n",
                     v[int((NR + 1) / 2)], NR }'
fi
