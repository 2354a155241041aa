#!/usr/bin/env bash
# Sets up the machine, builds everything and starts the back office on an embedded
# database in a working folder (TIVRA_HOME, default ~/TivraShop). The programs are
# installed into that folder, which is then their program folder; the first start
# creates an empty Firebird database there with its Zafiranta.ini.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh"
build="${TIVRA_BUILD_DIR:-$here/build}"
work="${TIVRA_HOME:-$HOME/TivraShop}"
mkdir -p "$work"
cmake --install "$build" --prefix "$work" >/dev/null
unset TIVRA_HOME
"$work/TivraInit" "$work"
cd "$work"
exec "$work/Tivra" "$@"
