#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Folivo need, on Debian 12 (bookworm) or
# Debian 13 (trixie). Idempotent.
set -euo pipefail

release=$( . /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}" )
case "$release" in
    # Debian 13 moved the oblique, condensed and math DejaVu faces the tests use to fonts-dejavu-extra.
    bookworm) magick_extra=libmagickcore-6.q16-6-extra clang_runtime=libclang-rt-14-dev fonts_extra=() ;;
    trixie) magick_extra=libmagickcore-7.q16-10-extra clang_runtime=libclang-rt-19-dev fonts_extra=(fonts-dejavu-extra) ;;
    *)
        echo "scripts/deps.sh: Debian release '${release:-unknown}' is not supported (Debian 12 bookworm or Debian 13 trixie)." >&2
        exit 1
        ;;
esac

packages=(
    build-essential cmake ninja-build pkg-config git mold
    libgtest-dev libgmock-dev
    zlib1g-dev libdeflate-dev libpng-dev libfreetype-dev liblcms2-dev uuid-dev libcairo2-dev
    libjpeg62-turbo-dev libtiff-dev libjxr-dev libopenjp2-7-dev libplist-dev
    libgif-dev libwebp-dev libopenexr-dev libpoppler-cpp-dev libpoppler-glib-dev libexiv2-dev libqpdf-dev
    nlohmann-json3-dev
    fonts-dejavu-core "${fonts_extra[@]}"
    unzip libxml2-utils qpdf poppler-utils imagemagick libtiff-tools exiv2 pandoc webp
    # setfacl and getfacl, for the tests of what a replaced file keeps
    acl
    # a private session bus for the notification tests
    dbus-daemon dbus-session-bus-common
    locales
    qt6-base-dev libpoppler-qt6-dev libsqlite3-dev xvfb xauth
    # a window manager on the virtual display, for the tests of where windows stand
    openbox x11-utils
    # ImageMagick's OpenEXR coder, which makes test inputs
    "$magick_extra"
    # web pages printed to PDF by the conversion kit
    qt6-webengine-dev
    # the headless converter of text documents the kit cannot read itself
    libreoffice-writer-nogui
    # yardsticks of the benchmark scripts in bench/, never used by tests
    time mupdf-tools libgxps-utils
)
# The fuzz targets (scripts/fuzz.sh) need clang and its libFuzzer runtime.
if [ "${FUZZ:-0}" = 1 ]; then
    packages+=(clang "$clang_runtime")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, so tests can check that numbers ignore the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    $sudo locale-gen >/dev/null
fi
