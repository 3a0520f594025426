#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once in a plain build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

./scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
./scripts/build.sh build-sanitize -DVELMORA_SANITIZE=ON -DVELMORA_BENCHMARKS=OFF
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 600
