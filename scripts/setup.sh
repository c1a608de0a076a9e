#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds and tests with, when any is missing.
# Runs apt-get as root, or through sudo for another user. Does nothing when all are there.
#   setup.sh         what the native build, its tests (also with clang's sanitizers and
#                    libFuzzer) and the windowed game need
#   setup.sh --web   that, plus the web build (emscripten, dpkg-dev for the source packages)
#                    and its tests (node with npm, Debian's chromium)
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config python3 python3-matplotlib
  libbullet-dev libglfw3-dev libgles-dev libegl-dev libsqlite3-dev
  nlohmann-json3-dev libstb-dev fonts-dejavu-core libglm-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth libgl1-mesa-dri libegl-mesa0 libglx-mesa0
)
if [ "${1:-}" = "--web" ]; then
  PACKAGES+=(emscripten dpkg-dev chromium brotli)
  # Node.js may come from elsewhere than Debian (with its own npm): only add what is missing.
  command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
  command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
elif [ -n "${1:-}" ]; then
  echo "setup: unknown option $1 (setup.sh [--web])" >&2
  exit 2
fi

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "setup: this script installs Debian packages and needs dpkg and apt-get (Debian 12);" \
       "install these by other means: ${PACKAGES[*]}" >&2
  exit 1
fi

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
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: not root and sudo is missing; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
