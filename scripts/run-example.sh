#!/usr/bin/env bash
# Runs zonegen on the bundled example machine's tables, writing into ./out:
# the working files in out/, the installed copies in out/calorid/.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-build}
case $build_dir in
    /*) ;;
    *) build_dir="$top/$build_dir" ;;
esac
binary="$build_dir/zonegen"
example="$top/examples/x380-yoga"
product_name=$(cat "$top/examples/x380-yoga.product_name")

mkdir -p "$top/out/calorid"
cd "$top/out"

if [ "$(id -u)" -ne 0 ]; then
    echo "zonegen runs as root only; run 'sudo make run'" >&2
    exit 1
fi

if [ -r /sys/class/dmi/id/product_name ]; then
    exec "$binary" -o calorid "$example"/*
fi

# Virtual machines and containers have no DMI product name: show the tool the
# example machine's name in a private mount namespace instead.
echo "No /sys/class/dmi/id/product_name here: running in a private mount namespace" \
     "whose product name is \"$product_name\"."
exec unshare -m sh -c '
    mount -t tmpfs none /sys/class &&
    mkdir -p /sys/class/dmi/id &&
    printf "%s\n" "$1" > /sys/class/dmi/id/product_name &&
    shift && exec "$@"' sh "$product_name" "$binary" -o calorid "$example"/*
