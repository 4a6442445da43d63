#!/usr/bin/env bash
# Runs every benchmark that has a target and prints one table: figure, value,
# target. Builds an optimised tree in build-bench (tests on: the benchmarks
# write their AML with the test suite's builder). The end-to-end line needs
# root: it runs the tool in a private mount namespace that shows it a product
# name, as `make run` does.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BENCH_BUILD_DIR:-$top/build-bench}
runs=${BENCH_RUNS:-21}

"$top/scripts/install-deps.sh"
mkdir -p "$build_dir"
log="$build_dir/bench-build.log"
cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZONEGEN_TESTS=ON -DZONEGEN_BENCH=ON > "$log" 2>&1 ||
    { cat "$log"; exit 1; }
targets="zonegen loop_bench calls_bench growth_bench depth_bench"
cmake --build "$build_dir" --target $targets >> "$log" 2>&1 ||
    { tail -40 "$log"; exit 1; }

results=$(mktemp)
trap 'rm -f "$results"' EXIT

# key value lines from every program go to $results.
if [ "$(id -u)" -eq 0 ]; then
    scratch=$(mktemp -d)
    product_name=$(cat "$top/examples/x380-yoga.product_name")
    (cd "$scratch" && unshare -m sh -c '
        mount -t tmpfs none /sys/class && mkdir -p /sys/class/dmi/id &&
        printf "%s\n" "$1" > /sys/class/dmi/id/product_name && shift && exec "$@"' \
        sh "$product_name" python3 "$top/scripts/bench_e2e.py" "$runs" "$build_dir/zonegen" \
        "$top"/examples/x380-yoga/*) >> "$results"
    rm -rf "$scratch"
else
    echo "e2e_skipped needs-root" >> "$results"
fi
"$build_dir/bench/loop_bench" | sed -n 's/^ratio AML\/python3: \([0-9.]*\).*/loop_ratio_python3 \1/p' >> "$results"
for program in calls_bench growth_bench depth_bench; do
    if [ -x "$build_dir/bench/$program" ]; then
        "$build_dir/bench/$program" --table >> "$results"
    fi
done

value() { awk -v k="$1" '$1 == k { print $2 }' "$results"; }
row() {  # label key target
    local v
    v=$(value "$2")
    printf "%-44s %12s   %s\n" "$1" "${v:-n/a}" "$3"
}
printf "%-44s %12s   %s\n" "figure" "value" "target"
row "end to end, zonegen median (ms)" e2e_zonegen_ms ""
row "end to end, cat median (ms)" e2e_cat_ms ""
row "end to end, zonegen / cat" e2e_ratio "<= 3"
row "end to end, peak RSS (MiB)" e2e_peak_rss_mib "<= 8"
row "ADDM loop, AML / python3" loop_ratio_python3 "<= 1.0"
row "method calls per second (millions)" calls_millions_per_second ">= 2"
row "load per MiB, 1 MiB DSDT (ms)" growth_load_ms_per_mib_1 ""
row "load per MiB, 16 MiB DSDT (ms)" growth_load_ms_per_mib_16 ""
row "load per MiB, 16 MiB / 1 MiB" growth_load_ratio "<= 1.3"
row "lookup, 100,000-child / 10-child scope" growth_lookup_ratio "<= 2"
row "peak RSS per MiB of table, 16 MiB / 1 MiB" growth_rss_ratio "linear (~1)"
row "PSVT nesting, per level 40,000 / 10,000" depth_per_level_ratio "~1"
row "PSVT width, per element 40,000 / 10,000" width_per_element_ratio "~1"
if [ "$(value e2e_skipped)" ]; then
    echo "(end to end skipped: it needs root for the private mount namespace)"
fi
