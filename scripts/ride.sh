#!/usr/bin/env bash
# Installs what is needed, builds, and rides the built-in ride scene: in a window when there is a display,
# else headless.
# Extra arguments go to `velmora ride`.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh build -DVELMORA_BENCHMARKS=OFF
exec ./build/velmora ride "$@"
