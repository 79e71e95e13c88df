#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: apt-get update runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build ccache pkg-config make git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libinih-dev libpcre2-dev libpugixml-dev nlohmann-json3-dev
  libasio-dev libcpp-httplib-dev libcurl4-openssl-dev libzip-dev zlib1g-dev libssl-dev
  libcairo2-dev libjpeg62-turbo-dev fonts-dejavu-core poppler-utils unixodbc-dev tdsodbc
  postgresql odbc-postgresql libncurses-dev
  libsystemd-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
