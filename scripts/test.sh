#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once in a plain build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

# The benchmarks are for measuring (scripts/build.sh builds them); the tests do not need them.
./scripts/build.sh build-test -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCHMARKS=OFF
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 300

# -O1 with line tables keeps the sanitized build and run quick while reports still name the lines.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
./scripts/build.sh build-sanitize -DVELMORA_SANITIZE=ON -DVELMORA_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 600
