#!/bin/sh
# screenshot.sh -- the screenshot of the Windows program under Wine with a
# map loaded and a point queried, for the README.
#
# Usage: tests/xvfb-run.sh sh tools/windows/screenshot.sh NIVORA_EXE OUTPUT.png [MENU.png]
# Run from the source tree's root (the program finds data/n and doc there).
# Makes a fresh Wine prefix, starts the program, clicks Display in the
# start dialog and a point of the map, and writes the main window; with
# MENU.png also the window with its File menu open.
set -e
exe=$1
out=$2
menu=$3
[ -n "$DISPLAY" ] || { echo "screenshot.sh: no display" >&2; exit 1; }

tmp=$(mktemp -d)
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null; rm -rf "$tmp"' EXIT
wine wineboot --init >/dev/null 2>&1 || true
wineserver -w

wine "$exe" >/dev/null 2>&1 &
dialog=$(timeout 120 xdotool search --sync --onlyvisible \
    --name '^nivora: choose a data set$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + 20)) $((Y + HEIGHT - 15)) click 1
main=$(timeout 60 xdotool search --sync --onlyvisible --name '^nivora - ' | head -n 1)
sleep 2
# A point of the map (column 150, row 200 lies at about this place of the
# window: the map starts below the menu bar and the title line).
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 158)) $((Y + 257)) click 1
sleep 2
import -window "$main" "$out"
echo "screenshot.sh: wrote $out"
if [ -n "$menu" ]; then
    # The menu is a window of its own, below the File button.
    xdotool mousemove $((X + 20)) $((Y + 14)) click 1
    sleep 2
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$menu"
    echo "screenshot.sh: wrote $menu"
fi
