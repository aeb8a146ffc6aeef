#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12. Idempotent: runs
# apt-get update only when a package is missing; without root it prints the
# apt-get line instead.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  flex bison
  libomniorb4-dev omniidl omniorb-nameserver omniorb libcos4-dev omniorb-idl
  libsoci-dev libboost-dev libsqlite3-dev sqlite3 libpq-dev postgresql
  graphviz libgraphviz-dev
  procps psmisc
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

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "missing packages; run as root:"
  echo "  apt-get update && apt-get install -y ${missing[*]}"
  exit 1
fi
