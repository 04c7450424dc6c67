#!/bin/sh
# xvfb-run.sh -- run a command under a private Xvfb server.
#
# Usage: tests/xvfb-run.sh command [arg ...]
# Starts Xvfb on a free display (it picks one itself and reports it through
# -displayfd), runs the command with DISPLAY pointing at it, stops the
# server and exits with the command's status.  The caller's DISPLAY is
# never used.
#
# When xauth is available the server runs with access control: a fresh
# MIT-MAGIC-COOKIE-1 in a private authority file, named by XAUTHORITY for
# the command.  Tk's "send" works only on such a server.  The entry is a
# wildcard one (any address, any display number), since the display number
# is known only once the server runs.
tmp=$(mktemp -d)
xvfb=""
child=""
# The server and the command go with the script, also when the script is
# stopped by a signal (a test run's time limit).
trap '[ -n "$child" ] && kill $child 2>/dev/null
      [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
auth=""
if command -v xauth >/dev/null 2>&1; then
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    if echo "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $cookie" |
            xauth -q -f "$tmp/auth" nmerge - 2>/dev/null; then
        auth="$tmp/auth"
    fi
fi
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp ${auth:+-auth "$auth"} \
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
if [ -n "$auth" ]; then
    XAUTHORITY="$auth"
    export XAUTHORITY
else
    unset XAUTHORITY
fi
# The command runs in the background, keeping standard input (a shell
# gives a background command /dev/null instead), so that the script can
# take signals while it waits.
if ! { command exec 4<&0; } 2>/dev/null; then
    exec 4</dev/null
fi
"$@" 0<&4 4<&- &
child=$!
wait $child
status=$?
child=""
kill $xvfb 2>/dev/null
wait $xvfb 2>/dev/null
xvfb=""
exit $status
