#!/usr/bin/env bash
# Installs the Debian packages the project builds and rides with; with --test, also what its tests need.
#   scripts/install-deps.sh [--test]
# Does nothing when they are all present. Uses apt-get as root, sudo otherwise.
set -euo pipefail

# What building and riding need (scripts/ride.sh). GoogleTest is there too: the build always configures the tests.
packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev
  nlohmann-json3-dev libcli11-dev
  libbullet-dev
  libmpv-dev libvorbis-dev
  libcurl4-openssl-dev
  libpugixml-dev libgeographiclib-dev
  zlib1g-dev
  libsdl2-dev libx11-dev libopenscenegraph-dev libimgui-dev libgl-dev libgl1-mesa-dri fonts-dejavu-core
  libopenxr-dev libopenxr-loader1
)
# What the test command adds (scripts/test.sh passes --test): the formatting check, the virtual display and the
# keyboard and mouse of the window tests, the reader of exported ride files, and the compiler of the fuzz
# targets (scripts/fuzz.sh adds clang's fuzzer runtime, whose package name carries clang's version).
if [[ ${1:-} == --test ]]; then
  packages+=(clang-format xvfb xdotool gpsbabel clang)
elif [[ $# -gt 0 ]]; then
  echo "usage: scripts/install-deps.sh [--test]" >&2
  exit 2
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "installing: ${missing[*]}" >&2
if [[ $(id -u) -eq 0 ]]; then
  apt_get=(apt-get)
else
  apt_get=(sudo apt-get)
fi
export DEBIAN_FRONTEND=noninteractive
"${apt_get[@]}" update -q
"${apt_get[@]}" install -y -q --no-install-recommends "${missing[@]}"
