#!/usr/bin/env bash
# Runs a benchmark program briefly: it passes when the program ends with 0 and
# prints at least one "ratio <what>: <number>" line. The numbers are not judged.
set -uo pipefail
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
  echo "smoke: $1 ended with status $status"
  exit 1
fi
if ! grep -Eq '^ratio .+: [0-9]+(\.[0-9]+)?$' <<<"$output"; then
  echo "smoke: $1 printed no ratio"
  exit 1
fi
