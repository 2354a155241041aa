#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test through ctest, then
# prints how long the suite took (wall time of the ctest run).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh"
build="${TIVRA_BUILD_DIR:-$here/build}"
cd "$build"
start=$(date +%s.%N)
status=0
ctest --output-on-failure --parallel "${TIVRA_JOBS:-$(nproc)}" "$@" || status=$?
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v j="${TIVRA_JOBS:-$(nproc)}" 'BEGIN { printf "Test suite wall time: %.1f s (%d jobs)\n", e - s, j }'
exit $status
