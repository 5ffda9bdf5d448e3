#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the demo need,
# and the comma-decimal locale de_DE.UTF-8 that the tests also run in.
# Idempotent: when everything is present it prints nothing and asks apt nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang
  qt6-base-dev qt6-svg-dev qt6-webengine-dev libgl-dev
  libcurl4-openssl-dev nlohmann-json3-dev libpugixml-dev
  libzip-dev zlib1g-dev libjpeg-dev libssl-dev libxcb1-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
  libfparser-dev libmuparser-dev
  fonts-noto-cjk locales
  xvfb xdotool openbox trayer x11-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

locale -a 2>/dev/null | grep -ix 'de_DE.utf-\?8' >/dev/null || $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
