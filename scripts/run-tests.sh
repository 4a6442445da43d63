#!/usr/bin/env bash
# Runs a build directory's tests and prints a short summary: the full output
# of failing tests only, why tests were skipped, and the totals.  The whole
# output of every test stays in DIR/Testing/Temporary/LastTest.log.
#   scripts/run-tests.sh DIR [CTEST ARGS...]
set -uo pipefail
dir=$1
shift
output=$(mktemp)
trap 'rm -f "$output"' EXIT

ctest --test-dir "$dir" --output-on-failure "$@" > "$output" 2>&1
status=$?

# A failing test's output runs from its result line to the next start or result line.
awk '
    /^ *Start +[0-9]+: / || /^ *[0-9]+\/[0-9]+ Test +#/ { showing = 0 }
    /^ *[0-9]+\/[0-9]+ Test +#/ && /\*\*\*/ && !/\*\*\*Skipped/ { showing = 1 }
    showing { print }
' "$output"

# Skip reasons are the line after gtest's "Skipped" marker, counted.
log="$dir/Testing/Temporary/LastTest.log"
if [ -f "$log" ]; then
    awk '
        reason { counts[$0]++; reason = 0; next }
        /: Skipped$/ { reason = 1 }
        END { for (r in counts) printf "skipped %d: %s\n", counts[r], r }
    ' "$log" | sort
fi

# The totals and the failed tests, without the per-label times or the list
# of skipped tests (their reasons are above).
sed -n '/tests passed, /,$p' "$output" |
    awk '
        /^Label Time Summary:/ || /^The following tests did not run:/ { block = 1; next }
        block { if (/^$/) block = 0; next }
        /^$/ || /^Use "--rerun-failed/ || /^Output from these tests are in/ { next }
        { print }
    '
if [ "$status" -ne 0 ]; then
    echo "Whole log: $log"
fi
exit "$status"
