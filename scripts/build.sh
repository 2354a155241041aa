#!/usr/bin/env bash
# Configures and builds everything into build/ (override with TIVRA_BUILD_DIR);
# TIVRA_SANITIZE=ON builds with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"
build="${TIVRA_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TIVRA_BUILD_TYPE:-RelWithDebInfo}" -DTIVRA_STRICT=ON \
  -DTIVRA_SANITIZE="${TIVRA_SANITIZE:-OFF}" >/dev/null
cmake --build "$build" --parallel "${TIVRA_JOBS:-$(nproc)}"
