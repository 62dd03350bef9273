#!/usr/bin/env bash
# Installs the Debian packages the build needs, and does nothing when all are there.
# setup.sh [compiler]: with clang++ (or a path ending in it) Clang comes too.
set -euo pipefail
compiler="${1:-}"

packages=(
  cmake ninja-build g++ pkg-config make
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libxkbcommon-dev libgl-dev
  nlohmann-json3-dev libfmt-dev libssl-dev libzip-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev lld
  libicu-dev fonts-dejavu-core qt6-svg-dev desktop-file-utils dbus-daemon
  xvfb openbox xdotool libx11-dev libxtst-dev xclip imagemagick x11-xkb-utils xkb-data dunst
)

case "$(basename "$compiler")" in
  clang++*) packages+=(clang) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
