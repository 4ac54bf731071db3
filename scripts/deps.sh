#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Folivo need. Idempotent.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    libgtest-dev libgmock-dev
    zlib1g-dev libfreetype-dev liblcms2-dev uuid-dev libcairo2-dev
    fonts-dejavu-core
    unzip libxml2-utils qpdf poppler-utils imagemagick nlohmann-json3-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
