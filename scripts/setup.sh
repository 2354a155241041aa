#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-multimedia-dev qt6-translations-l10n
  libgtest-dev googletest
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  libssl-dev libxml2-dev libxmlsec1-dev libcurl4-openssl-dev libzip-dev zlib1g-dev
  libxlsxwriter-dev libfreexl-dev python3-xlwt python3-openpyxl
  libzint-dev poppler-utils zbar-tools
  python3 python3-aiosmtpd python3-pyftpdlib openssl curl unzip zip
  xmlsec1 libxml2-utils softhsm2 opensc
  xvfb xauth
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

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
