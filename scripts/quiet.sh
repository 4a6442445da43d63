#!/usr/bin/env bash
# Runs a command with its output in LOG; shows the log and passes the
# command's status on only when it fails.
#   scripts/quiet.sh LOG COMMAND [ARGS...]
set -uo pipefail
log=$1
shift
mkdir -p "$(dirname "$log")"
if "$@" > "$log" 2>&1; then
    exit 0
else
    status=$?
fi
cat "$log" >&2
echo "Failed (status $status): $* (log: $log)" >&2
exit "$status"
