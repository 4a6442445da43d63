#!/bin/sh
# Builds every fuzz target (fuzz/*_fuzz.cpp) with clang and the sanitizers in
# build-fuzz and runs each for $1 seconds (default 60) on a copy of its seed
# corpus, fuzz/corpus/<name> for <name>_fuzz.  Further arguments name the
# targets to run (e.g. "vault parse"); without them every target runs.
# Exits non-zero when the fuzzer finds anything.
set -eu

seconds="${1:-60}"
[ $# -gt 0 ] && shift
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

"$root/scripts/install-deps.sh" --fuzz

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DZONEGEN_FUZZ=ON -DZONEGEN_SANITIZE=ON \
    -DZONEGEN_TESTS=OFF -DZONEGEN_BENCH=OFF

targets=""
for source in "$root"/fuzz/*_fuzz.cpp; do
    targets="$targets $(basename "$source" .cpp)"
done
# shellcheck disable=SC2086
cmake --build "$build" --target $targets

run_targets="$targets"
if [ $# -gt 0 ]; then
    run_targets=""
    for name in "$@"; do
        run_targets="$run_targets ${name}_fuzz"
    done
fi

mkdir -p "$build/fuzz-artifacts"
for target in $run_targets; do
    corpus="$(mktemp -d /tmp/zonegen-corpus-XXXXXX)"
    seeds="$root/fuzz/corpus/${target%_fuzz}"
    if [ -d "$seeds" ]; then
        cp "$seeds"/* "$corpus"/
    fi
    echo "== $target for $seconds s"
    status=0
    "$build/fuzz/$target" \
        -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
        -artifact_prefix="$build/fuzz-artifacts/$target-" \
        "$corpus" || status=$?
    rm -rf "$corpus"
    if [ "$status" -ne 0 ]; then
        exit "$status"
    fi
done
