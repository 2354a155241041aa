#!/usr/bin/env bash
# The clean build's time: two revisions of this repository, each cloned afresh into a
# scratch folder, configured as scripts/build.sh does and built with 8 jobs and no
# compiler cache. The builds alternate (before, after, before, after, ...) so that the
# load of a shared machine falls on both alike; each line shows the load average at
# its start. Prints every build's time and the ratio after/before of their sums.
#
#   bash bench/build_time/build_time.sh <before> <after> [rounds, default 1]
#   e.g. bash bench/build_time/build_time.sh main HEAD 2
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <before-revision> <after-revision> [rounds]" >&2
  exit 2
fi
repo="$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
before="$(git -C "$repo" rev-parse --verify "$1^{commit}")"
after="$(git -C "$repo" rev-parse --verify "$2^{commit}")"
rounds="${3:-1}"
jobs=8
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tivra-build-time.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export CCACHE_DISABLE=1

# One clean build of revision $1 from a fresh clone; prints its seconds.
build_once() {
  local rev="$1" dir="$scratch/src"
  rm -rf "$dir"
  git clone --quiet --no-checkout "$repo" "$dir"
  git -C "$dir" checkout --quiet "$rev"
  local start end
  start=$(date +%s.%N)
  cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIVRA_STRICT=ON >"$scratch/configure.log" 2>&1 \
    || { cat "$scratch/configure.log" >&2; return 1; }
  cmake --build "$dir/build" --parallel "$jobs" >"$scratch/build.log" 2>&1 \
    || { tail -40 "$scratch/build.log" >&2; return 1; }
  end=$(date +%s.%N)
  rm -rf "$dir"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }'
}

load() { cut -d' ' -f1-3 /proc/loadavg; }

sum_before=0
sum_after=0
for round in $(seq 1 "$rounds"); do
  for side in before after; do
    rev=$before
    [ "$side" = after ] && rev=$after
    at_start="$(load)"
    seconds="$(build_once "$rev")"
    printf "round %d %-6s %s  %7.1f s  (load at start %s, %d cores)\n" "$round" "$side" "${rev:0:10}" "$seconds" "$at_start" "$(nproc)"
    if [ "$side" = before ]; then
      sum_before=$(awk -v a="$sum_before" -v b="$seconds" 'BEGIN { print a + b }')
    else
      sum_after=$(awk -v a="$sum_after" -v b="$seconds" 'BEGIN { print a + b }')
    fi
  done
done
awk -v b="$sum_before" -v a="$sum_after" -v r="$rounds" -v j="$jobs" \
  'BEGIN { printf "clean build, %d jobs: before %.1f s, after %.1f s (mean of %d); ratio after/before %.2f\n", j, b / r, a / r, r, a / b }'
