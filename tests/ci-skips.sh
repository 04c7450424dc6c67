#!/bin/sh
# ci-skips.sh -- fail a CI run whose CTest tests were skipped without
# being named as optional in tests/optional.txt.
#
# Usage: ci-skips.sh LOG
#   LOG  the output of ctest (ctest --output-log), whose summary lists
#        the tests that did not run as "NUMBER - NAME (Skipped)".
set -e
log=${1:?usage: ci-skips.sh LOG}
optional=$(dirname "$0")/optional.txt
status=0
for name in $(sed -n 's/^[[:space:]]*[0-9][0-9]* - \([^ ]*\) (Skipped)$/\1/p' "$log"); do
    if ! awk -v name="$name" '$1 == "test" && $2 == name { found = 1 }
            END { exit !found }' "$optional"; then
        echo "CI: the test $name was skipped, and tests/optional.txt does not name it as optional" >&2
        status=1
    fi
done
exit $status
