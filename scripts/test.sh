#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test through ctest.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh"
build="${TIVRA_BUILD_DIR:-$here/build}"
cd "$build"
ctest --output-on-failure --parallel "${TIVRA_JOBS:-$(nproc)}" "$@"
