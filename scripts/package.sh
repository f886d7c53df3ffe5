#!/usr/bin/env bash
# Builds the release flavour (production settings, no test switches) and writes
# its Linux package: dist/tavro-connect-<version>-linux-x86_64.tar.gz. Users
# unpack it and run its install.sh (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
jobs=${TAVRO_JOBS:-$(nproc)}
build=${TAVRO_RELEASE_BUILD_DIR:-$PWD/build-release}
# The release flavour exactly as the test command configures it. GCC 12 warns
# falsely (-Wrestrict) inside libstdc++ at -O3, so that one warning is off.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRO_WERROR=ON -DCMAKE_CXX_FLAGS=-Wno-restrict
cmake --build "$build" -j "$jobs" --target linux_package

version=$("$build/src/tavro-connect" --version)
package=tavro-connect-$version-linux-x86_64.tar.gz
mkdir -p dist
cp "$build/dist/$package" "dist/$package"
echo "dist/$package"
