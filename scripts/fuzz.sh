#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/*_fuzz.cpp, with clang, AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each for SECONDS (default 60), one after the other, starting from its seed corpus fuzz/corpus/<name>.
#   scripts/fuzz.sh [SECONDS]
# New inputs go to build-fuzz/corpus/<name> (the seed corpus in the repository stays as it is); a crash, a leak or
# an input that hangs is written to build-fuzz/crashes/<name>/ and fails the run. Prints the runs of each target.
# FUZZ_JOBS (default: every core) builds; FUZZ_BUILD_DIR (default build-fuzz) is the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: scripts/fuzz.sh [SECONDS]  (SECONDS: a whole number, 1 or more)" >&2
  exit 2
fi
dir=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}

# The fuzzer runtime comes with clang's compiler runtime package, whose name carries clang's major version.
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: installing clang" >&2
  apt_get=(apt-get); [[ $(id -u) -eq 0 ]] || apt_get=(sudo apt-get)
  DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install -y -q --no-install-recommends clang >&2
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
  clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
  major=$(clang++ -dumpversion | cut -d. -f1)
  echo "fuzz: installing libclang-rt-${major}-dev" >&2
  apt_get=(apt-get); [[ $(id -u) -eq 0 ]] || apt_get=(sudo apt-get)
  DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install -y -q --no-install-recommends "libclang-rt-${major}-dev" >&2
fi

mapfile -t sources < <(find fuzz -maxdepth 1 -name '*_fuzz.cpp' | sort)
if [[ ${#sources[@]} -eq 0 ]]; then
  echo "fuzz: no fuzz/*_fuzz.cpp targets" >&2
  exit 1
fi
names=()
for source in "${sources[@]}"; do
  name=$(basename "$source" .cpp)
  names+=("${name%_fuzz}")
done

generator=()
command -v ninja >/dev/null 2>&1 && [[ ! -f $dir/Makefile ]] && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" "${generator[@]}" "${launcher[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DVELMORA_FUZZ=ON -DVELMORA_BENCHMARKS=OFF >/dev/null
targets=()
for name in "${names[@]}"; do targets+=("fuzz_$name"); done
cmake --build "$dir" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The settings target writes a real file a run: a memory-backed folder keeps its fsync cheap.
[[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]] && export TMPDIR=/dev/shm
failed=0
for name in "${names[@]}"; do
  corpus=$dir/corpus/$name
  crashes=$dir/crashes/$name
  mkdir -p "$corpus" "$crashes"
  seeds=()
  [[ -d fuzz/corpus/$name ]] && seeds=("fuzz/corpus/$name")
  [[ -f fuzz/$name.dict ]] && dict=(-dict="fuzz/$name.dict") || dict=()
  log=$dir/fuzz-$name.log
  echo "fuzz: $name for ${seconds}s" >&2
  status=0
  "$dir/fuzz_$name" "$corpus" "${seeds[@]}" "${dict[@]}" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$crashes/" >"$log" 2>&1 || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if ((status != 0)); then
    failed=1
    echo "fuzz: $name FAILED after ${runs:-?} runs (exit $status); input in $crashes, log in $log:" >&2
    grep -m1 -A30 -E '^==[0-9]+==ERROR|runtime error|ALARM|deadly signal' "$log" >&2 || tail -30 "$log" >&2
  else
    echo "fuzz: $name: ${runs:-?} runs in ${seconds}s, no crash" >&2
  fi
done
exit $failed
