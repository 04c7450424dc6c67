#!/bin/sh
# as-user.sh -- runs a command as an ordinary user: as it is when not run
# as root, else as the user nivora-bench (made once, with a home folder of
# its own).  Start-up is measured this way because libX11 keeps no compose
# cache for root, so a root run measures a start-up no user sees.
#
# Usage: as-user.sh COMMAND [ARG ...]
set -e
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
user=nivora-bench
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/sh "$user"
# The command and its arguments, quoted for the user's shell.
cmd=""
for arg in "$@"; do
    cmd="$cmd '$(printf '%s' "$arg" | sed "s/'/'\\\\''/g")'"
done
exec su "$user" -s /bin/sh -c "cd /tmp && $cmd"
