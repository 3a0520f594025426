#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: once in a plain build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --test
jobs=$(nproc)

# Formatting is part of the test: a file that clang-format would change fails the run.
./scripts/check-format.sh

# The window tests draw on a display. Without one, this run starts its own virtual display (Xvfb, drawn by
# Mesa's software renderer) and stops it at the end.
if [[ -z "${DISPLAY:-}" ]]; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
  for _ in $(seq 100); do
    [[ -s "$display_file" ]] && break
    sleep 0.1
  done
  [[ -s "$display_file" ]] || { echo "test: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$display_file")"
fi
# With a display set, a window test that cannot open its window fails instead of skipping.
export VELMORA_REQUIRE_DISPLAY=1
export LIBGL_ALWAYS_SOFTWARE=1
# The programs that tests start keep settings, laps and ride journals in the user's folders; this run gives
# them folders of its own, so a journal left by a killed ride elsewhere cannot change what a test sees, and
# the tests leave nothing in the user's home.
user_folders=$(mktemp -d)
export XDG_CONFIG_HOME="$user_folders/config" XDG_DATA_HOME="$user_folders/data" XDG_STATE_HOME="$user_folders/state"

# The benchmarks are for measuring (scripts/build.sh builds them); the tests do not need them.
./scripts/build.sh build-test -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCHMARKS=OFF
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 300

# -O1 with line tables keeps the sanitized build and run quick while reports still name the lines.
# intercept_tls_get_addr=0: with it on, the sanitizer guesses the size of each dynamic TLS block (the thread
# variables of libraries loaded at run time, such as the OpenGL driver) from the 16 bytes before it when the
# block starts 16 bytes into a page. A block that the allocator happens to place there is read with a wrong
# header and the leak check at exit crashes ("Tracer caught signal 11"), failing a test that passed. Those
# blocks stay reachable through the thread's own table, which the check still scans.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
# Leaks inside the X, OpenGL and font libraries are theirs, not ours: tests/lsan-suppressions.txt names them.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
./scripts/build.sh build-sanitize -DVELMORA_SANITIZE=ON -DVELMORA_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 600

# Every fuzz target for a short bounded time, so that a fault that fuzzing finds later fails the test command at
# once (scripts/fuzz.sh SECONDS runs them longer).
./scripts/fuzz.sh 20
