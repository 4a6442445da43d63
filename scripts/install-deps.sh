#!/usr/bin/env bash
# Installs the Debian packages zonegen needs to build and test, when missing.
set -euo pipefail

# groff-base and man-db check and show the manual; dpkg-dev names the
# package's dependencies (dpkg-shlibdeps) and dpkg lets its test read it.
packages=(g++ cmake ninja-build make pkg-config liblzma-dev libgtest-dev libgmock-dev
          libbenchmark-dev util-linux groff-base man-db dpkg dpkg-dev time python3)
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

if [ "$(id -u)" -eq 0 ]; then
    run=()
elif command -v sudo >/dev/null; then
    run=(sudo)
else
    echo "Please install as root: apt-get install ${missing[*]}" >&2
    exit 1
fi
# apt's progress goes to a log, shown only when it fails.
log="${TMPDIR:-/tmp}/zonegen-install-deps.log"
echo "Installing: ${missing[*]} (log: $log)"
quiet="$(dirname "$0")/quiet.sh"
"$quiet" "$log" "${run[@]}" apt-get update -q
"$quiet" "$log" "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
