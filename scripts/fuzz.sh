#!/bin/sh
# Builds the vault fuzz target with clang and the sanitizers in build-fuzz and
# runs it for $1 seconds (default 60) on a copy of the seed corpus.
# Exits non-zero when the fuzzer finds anything.
set -eu

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

"$root/scripts/install-deps.sh" --fuzz

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DZONEGEN_FUZZ=ON -DZONEGEN_SANITIZE=ON \
    -DZONEGEN_TESTS=OFF -DZONEGEN_BENCH=OFF
cmake --build "$build" --target vault_fuzz

corpus="$(mktemp -d /tmp/zonegen-corpus-XXXXXX)"
trap 'rm -rf "$corpus"' EXIT
cp "$root"/fuzz/corpus/vault/* "$corpus"/
mkdir -p "$build/fuzz-artifacts"

"$build/fuzz/vault_fuzz" \
    -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix="$build/fuzz-artifacts/" \
    "$corpus"
