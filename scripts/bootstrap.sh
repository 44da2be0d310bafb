#!/usr/bin/env bash
# Installs the Debian packages the build, the app and the tests need.
# Safe to run repeatedly: only missing packages are installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  nlohmann-json3-dev libgtest-dev
  libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver libsoup-3.0-dev
  libsecret-1-dev libcurl4-openssl-dev ca-certificates zlib1g-dev
  gnome-keyring dbus dbus-x11 xvfb xauth x11-utils xdotool imagemagick
  nodejs npm zsh procps curl python3 ccache
  libreoffice-writer-nogui
  libsodium-dev openssl
  libreoffice-impress-nogui
  librsvg2-bin
  shared-mime-info desktop-file-utils xdg-utils libglib2.0-bin
  appstream lintian flatpak-builder
  libsqlite3-dev libpoppler-cpp-dev libzip-dev libxml2-dev libreoffice-calc-nogui ripgrep
  libical-dev tzdata
  poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Node and npm may come from outside Debian on some machines; keep theirs.
if command -v node >/dev/null 2>&1; then
  tmp=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The interface's toolchain needs a newer Node than some systems carry
# (Debian 12's is 18): stop here with the version needed rather than deep
# inside the build.
"$(dirname "$0")/check-node.sh"
