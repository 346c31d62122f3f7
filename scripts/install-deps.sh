#!/usr/bin/env bash
# Installs, from Debian's packages, whatever Velmora's build, tests and tools need and the
# machine lacks. Quiet, and quick, when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins
  libgtest-dev libbenchmark-dev libre2-dev libmagic-dev
  fp-utils scdoc xchm xdg-utils shared-mime-info
  dpkg-dev lintian appstream man-db
  xvfb xauth python3 python3-xlib desktop-file-utils libglib2.0-bin
  openbox xdotool x11-utils
  clang libclang-rt-dev
  python3-html5lib
  g++-mingw-w64-x86-64-posix wine wine64 googletest
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
  [[ $status == ii* ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Please run as root or install sudo." >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
