#!/usr/bin/env bash
# Installs what is missing, builds everything in a test configuration and runs
# every test: native (ctest), whole-program (the real window under Xvfb), the
# page's own (Vitest and Playwright), the benchmarks' smoke runs, the release
# flavour's checks and fuzz.
# Ends with one line "N passed, N failed" summing every runner.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./scripts/install-deps.sh || { echo "0 passed, 1 failed"; exit 1; }

jobs=${TAVRO_JOBS:-$(nproc)}
build=${TAVRO_TEST_BUILD_DIR:-$root/build-test}
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

record() {  # runner passed failed
  echo "$2 $3" >>"$summary"
  echo "== $1: $2 passed, $3 failed"
}

finish() {
  local passed=0 failed=0
  while read -r p f; do passed=$((passed + p)); failed=$((failed + f)); done <"$summary"
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRO_WERROR=ON -DTAVRO_TEST_BUILD=ON -DTAVRO_BENCHMARKS=ON \
  -DTAVRO_GATEWAY_ORIGIN=https://127.0.0.1:18443 \
  -DTAVRO_SITE_ORIGIN=https://127.0.0.1 \
  -DTAVRO_NPM_REGISTRY_ORIGIN=https://127.0.0.1:18445 \
  -DTAVRO_GITHUB_API_ORIGIN=https://127.0.0.1:18445 \
  -DTAVRO_STORE_CATALOG_ORIGIN=https://127.0.0.1:18445 \
  -DTAVRO_CODEX_CLI_DOWNLOAD_ORIGIN=https://127.0.0.1:18446 \
  -DTAVRO_CODEX_DESKTOP_DOWNLOAD_ORIGIN=https://127.0.0.1:18447 \
  -DTAVRO_CLAUDE_CLI_DOWNLOAD_ORIGIN=https://127.0.0.1:18448 \
  -DTAVRO_CLAUDE_DESKTOP_DOWNLOAD_ORIGIN=https://127.0.0.1:18449 \
  -DTAVRO_KIMI_CODE_DOWNLOAD_ORIGIN=https://127.0.0.1:18450 \
  -DTAVRO_EXTRA_CA_FILE="$build/test-ca/ca.pem" \
  -DTAVRO_TEST_UPDATE_KEY_FILE="$build/test-update-key/update-key.pub" \
  || { record build 0 1; finish; }
cmake --build "$build" -j "$jobs" || { record build 0 1; finish; }

# Runs ctest in a tree and records its counts under a runner name.
run_ctest() {  # name build-dir [wrapper...]
  local name=$1 dir=$2; shift 2
  local log; log=$(mktemp)
  "$@" ctest --test-dir "$dir" -j "$jobs" --output-on-failure 2>&1 | tee "$log"
  local line; line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  rm -f "$log"
  if [ -z "$line" ]; then record "$name" 0 1; return; fi
  local failed total
  failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
  record "$name" $((total - failed)) "$failed"
}

# Native and whole-program tests, inside a private D-Bus session with an
# unlocked keyring (the saved session is protected through the Secret Service).
run_ctest ctest "$build" ./scripts/with-test-session.sh

# The page's own tests: Vitest (logic and components in jsdom) and Playwright
# (the production build in Debian's Chromium with a stand-in bridge). Their counts
# come from their JSON reports.
json_count() {  # report-file node-expression-of-r
  node -e "const r = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8')); console.log($2)" "$1" 2>/dev/null
}
run_page_tests() {
  local reports; reports=$(mktemp -d)
  ( cd ui && npx tsc -p tsconfig.test.json ) || record page-typecheck 0 1
  ( cd ui && npx vitest run --reporter=default --reporter=json --outputFile.json="$reports/vitest.json" )
  local counts; counts=$(json_count "$reports/vitest.json" 'r.numPassedTests + " " + r.numFailedTests')
  if [ -n "$counts" ]; then record vitest $counts; else record vitest 0 1; fi
  ( cd ui && TAVRO_UI_DIST="$build/ui-dist" PLAYWRIGHT_JSON_OUTPUT_NAME="$reports/playwright.json" \
      TAVRO_UI_TEST_WORKERS="$(( jobs < 8 ? jobs : 8 ))" npx playwright test )
  counts=$(json_count "$reports/playwright.json" '(r.stats.expected + r.stats.flaky) + " " + r.stats.unexpected')
  if [ -n "$counts" ]; then record playwright $counts; else record playwright 0 1; fi
  rm -rf "$reports"
}
run_page_tests

# The release flavour: configured as it ships (production settings, no test
# switches), built, and checked for what can run here. GCC 12 warns falsely
# (-Wrestrict) inside libstdc++ at -O3, so that one warning is off.
release_build=${TAVRO_RELEASE_BUILD_DIR:-$root/build-release}
if cmake -S . -B "$release_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
     -DTAVRO_WERROR=ON -DCMAKE_CXX_FLAGS=-Wno-restrict >/dev/null &&
   cmake --build "$release_build" -j "$jobs"; then
  run_ctest release "$release_build" ./scripts/with-test-session.sh
else
  record release-build 0 1
fi

# Fuzz targets: a separate clang tree, each target run for a bounded time.
fuzz_build=${TAVRO_FUZZ_BUILD_DIR:-$root/build-fuzz}
if CC=clang CXX=clang++ cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DTAVRO_FUZZ=ON -DTAVRO_TESTS=OFF -DTAVRO_WERROR=ON >/dev/null &&
   cmake --build "$fuzz_build" -j "$jobs"; then
  run_ctest fuzz "$fuzz_build"
else
  record fuzz-build 0 1
fi

finish
