#!/usr/bin/env bash
# Configures a CMake build directory with Ninja unless it already is, with
# the same flags: a second `make test` goes straight to the build, which
# itself notices changed CMake files.  Its output goes to DIR/configure.log
# and is shown only when configuring fails.
#   scripts/configure.sh DIR [CMAKE FLAGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
stamp="$dir/zonegen-configured-with"
if [ -f "$dir/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$*" ]; then
    exit 0
fi
mkdir -p "$dir"
echo "Configuring $dir/ (log: $dir/configure.log)"
scripts/quiet.sh "$dir/configure.log" cmake -S . -B "$dir" -G Ninja "$@"
printf '%s' "$*" > "$stamp"
