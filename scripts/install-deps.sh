#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Does nothing when they are all present. Uses apt-get as root, sudo otherwise.
set -euo pipefail

packages=(
  cmake g++ make pkg-config ninja-build clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev
  libbullet-dev
  libmpv-dev
  libcurl4-openssl-dev
  libpugixml-dev libgeographiclib-dev
  zlib1g-dev gpsbabel
  sox libsox-fmt-base
  libsdl2-dev libopenscenegraph-dev libimgui-dev libgl-dev fonts-dejavu-core
  xvfb xauth libgl1-mesa-dri xdotool
  clang libclang-rt-14-dev
)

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
