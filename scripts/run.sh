#!/usr/bin/env bash
# Installs what is missing, builds the program (release settings) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_TESTS=OFF
cmake --build build -j "$(nproc)"
exec ./build/src/tavro-connect "$@"
