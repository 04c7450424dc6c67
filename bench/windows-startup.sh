#!/bin/sh
# windows-startup.sh -- start-up of the Windows program under Wine, from
# its start to its first mapped window, beside Tk's own wish (wish86s.exe)
# built from the same Tcl/Tk sources.
#
# Usage: windows-startup.sh NIVORA_EXE DATA_DIR [RUNS]
#   NIVORA_EXE  nivora.exe (make windows), started in DATA_DIR, where it
#               finds the sample data; its first window is the start
#               dialog
# The wish is wish86s.exe of the Tcl/Tk build that nivora.exe links
# (tools/windows/build-tcltk.sh, which names its cached build), given a
# script that only names its main window, so that it maps that window
# and opens no console; it reads its library scripts from the build's
# folders on disk.
# Run under a display (the run-bench-windows target uses
# tests/xvfb-run.sh).  A fresh Wine prefix is made first, outside the
# timing; each run starts the program with wine, polls with xdotool for
# a mapped window of its title and then ends every program of the prefix
# (wineserver -k).  The two alternate; prints the mean and median of each
# in ms and their ratio (nivora / wish).  The polling adds up to its 10 ms
# period to either figure.
set -e
nivora=$1
data=$2
runs=${3:-10}
tcltk=$(sh "$(dirname "$0")/../tools/windows/build-tcltk.sh" | tail -n 1)
wish=$tcltk/bin/wish86s.exe

[ -n "$DISPLAY" ] || { echo "windows-startup.sh: no display" >&2; exit 1; }
for exe in "$nivora" "$wish"; do
    [ -f "$exe" ] || { echo "windows-startup.sh: $exe not found" >&2; exit 1; }
done

tmp=$(mktemp -d)
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null; rm -rf "$tmp"' EXIT
start=$(date +%s%N)
wine wineboot --init >/dev/null 2>&1 || true
wineserver -w
echo "wine prefix made in $(( ($(date +%s%N) - start) / 1000000 )) ms"

# One start: milliseconds from the start to the first mapped window
# titled as given; 0 when none appeared within 60 s.
one_run() {
    title=$1
    shift
    t0=$(date +%s%N)
    (cd "$data" && exec wine "$@" >/dev/null 2>&1) &
    while :; do
        if xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; then
            t1=$(date +%s%N)
            break
        fi
        if [ $(( ($(date +%s%N) - t0) / 1000000 )) -gt 60000 ]; then
            t1=$t0
            break
        fi
        sleep 0.01
    done
    wineserver -k 2>/dev/null || true
    wait
    echo $(( (t1 - t0) / 1000000 ))
}

echo 'wm title . wish-startup' > "$tmp/main.tcl"
wish_main="Z:$tmp/main.tcl"

# Warm-up: the first start of each loads Wine's libraries into the cache.
one_run '^nivora: choose a data set$' "$nivora" >/dev/null
one_run '^wish-startup$' "$wish" "$wish_main" >/dev/null

i=0
while [ $i -lt "$runs" ]; do
    one_run '^nivora: choose a data set$' "$nivora" >> "$tmp/nivora"
    one_run '^wish-startup$' "$wish" "$wish_main" >> "$tmp/wish"
    i=$((i + 1))
done
if grep -qx 0 "$tmp/nivora" "$tmp/wish"; then
    echo "windows-startup.sh: a start mapped no window within 60 s" >&2
    exit 1
fi

stats() {
    sort -n "$1" | awk '{ v[NR] = $1; s += $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.0f %.0f\n", s / NR, m }'
}
set -- $(stats "$tmp/nivora") $(stats "$tmp/wish")
echo "start-up under Wine to the first mapped window, $runs runs each:"
printf '  nivora.exe    mean %6d ms  median %6d ms\n' "$1" "$2"
printf '  wish86s.exe   mean %6d ms  median %6d ms\n' "$3" "$4"
awk -v a="$2" -v b="$4" 'BEGIN { printf "  ratio nivora / wish (medians): %.2f\n", a / b }'
