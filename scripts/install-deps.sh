#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark and fuzz.
# Idempotent and non-interactive; run as root (CI does) or through sudo.
set -euo pipefail

packages=(
  # toolchain; the test command's compiler cache
  build-essential cmake ninja-build clang libclang-rt-14-dev pkg-config clang-format ccache
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the program links
  libexpat1-dev zlib1g-dev libminizip-dev libpng-dev libcairo2-dev libpango1.0-dev
  libcurl4-openssl-dev libssl-dev libsdl2-dev libx11-dev libxrandr-dev
  # report pictures: JPEG, GIF, TIFF and every BMP form (its decoders come with the library)
  libgdk-pixbuf-2.0-dev
  # the report engine prints through CUPS; its tests run a private scheduler, send jobs through
  # CUPS's own PDF filter and read what comes out (poppler also draws PDFs to pictures)
  libcups2-dev cups cups-filters poppler-utils
  # loopback HTTP peers of the tests; the device simulator's HTTP server (Boost.Beast)
  libcpp-httplib-dev libboost-dev
  # theme pictures are drawn as SVG and rendered to PNG at build time
  librsvg2-bin
  # headless display for window tests, fonts for text drawing
  xvfb xauth fonts-dejavu-core x11-xserver-utils xdotool imagemagick
  # input made on that display by the window tests, as a device would make it
  libxtst-dev
  # symbols and emoji that DejaVu lacks (a device text may carry U+1F6E2); fontconfig falls back to it
  fonts-symbola
  # the metric-compatible Tahoma that report columns are sized for
  fonts-wine
  # the core X fonts of SDL's message box, the fallback where our own box cannot be drawn
  # (without them that box does not appear)
  xfonts-base
  # network namespaces for the discovery tests
  iproute2
  # a decimal-comma locale, so tests can show that number texts never follow the process locale
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
else
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "install-deps: generating de_DE.UTF-8"
  $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
echo "install-deps: done"
