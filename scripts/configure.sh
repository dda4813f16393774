#!/usr/bin/env bash
# Configures the Release tree in build/ (or the folder given) with the one set of options that
# scripts/run.sh, scripts/test.sh and scripts/package.sh share, so that each of them reuses
# what another built, in any order, and a second run rebuilds only what changed. run.sh builds
# only the targets it needs from it.
# Usage: scripts/configure.sh [BUILD_DIR] [extra cmake options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build="${1:-build}"
shift || true

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWELL_BUILD_TESTS=ON -DTARNWELL_WARNINGS_AS_ERRORS=ON "$@"
