#!/bin/sh
# xvfb-run.sh -- run a command under a private Xvfb server.
#
# Usage: tests/xvfb-run.sh command [arg ...]
# Starts Xvfb on a free display (it picks one itself and reports it through
# -displayfd), runs the command with DISPLAY pointing at it, stops the
# server and exits with the command's status.  The caller's DISPLAY is
# never used.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$tmp/display" 2>"$tmp/log" &
xvfb=$!
tries=0
while [ ! -s "$tmp/display" ]; do
    if ! kill -0 $xvfb 2>/dev/null || [ $tries -ge 400 ]; then
        echo "xvfb-run.sh: Xvfb did not start" >&2
        cat "$tmp/log" >&2
        kill $xvfb 2>/dev/null
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done
DISPLAY=":$(head -n 1 "$tmp/display")"
export DISPLAY
unset XAUTHORITY
"$@"
status=$?
kill $xvfb 2>/dev/null
wait $xvfb 2>/dev/null
exit $status
