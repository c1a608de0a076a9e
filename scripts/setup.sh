#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds and tests with, when any is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libbullet-dev libglfw3-dev libgles-dev libegl-dev libsqlite3-dev
  nlohmann-json3-dev libstb-dev fonts-dejavu-core libglm-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
