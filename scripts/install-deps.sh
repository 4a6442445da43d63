#!/usr/bin/env bash
# Installs the Debian packages zonegen needs to build and test, when missing.
set -euo pipefail

packages=(g++ cmake ninja-build make pkg-config liblzma-dev libgtest-dev libgmock-dev
          libbenchmark-dev util-linux)
if [ "${1:-}" = "--fuzz" ]; then
    packages+=(clang)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    run=()
elif command -v sudo >/dev/null; then
    run=(sudo)
else
    echo "Please install as root: apt-get install ${missing[*]}" >&2
    exit 1
fi
"${run[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${run[@]}" apt-get install -y -q "${missing[@]}"
