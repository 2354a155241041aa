#!/usr/bin/env bash
# Sets up the machine, builds everything and starts the back office on an embedded
# database in a working folder (default ~/TivraShop). The first start creates the
# folder, an empty Firebird database and its Zafiranta.ini.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh"
build="${TIVRA_BUILD_DIR:-$here/build}"
work="${TIVRA_HOME:-$HOME/TivraShop}"
"$build/bin/TivraInstall" "$work" "$build/bin"
exec "$work/Tivra" "$@"
