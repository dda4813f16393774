#!/usr/bin/env bash
# Lints README.md and docs/ with markdownlint-cli2 (settings in .markdownlint-cli2.jsonc): the
# in-page anchors and the headings among its rules. The linter is pinned in
# tests/docs/package-lock.json and installed with npm ci into BUILD_DIR/doc-tools when it is
# missing or the lock file changed; after that it runs without the network. Needs Node.js 18 or
# later with npm (scripts/setup.sh --tests installs Debian's where there is none).
# Usage: scripts/lint-docs.sh [BUILD_DIR]   (default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build="${1:-build}"
tools="$build/doc-tools"
lint="$tools/node_modules/.bin/markdownlint-cli2"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "lint-docs: markdownlint-cli2 needs Node.js 18 or later and npm, and neither is on the path" >&2
    exit 1
fi
if ! node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 18 ? 0 : 1)'; then
    echo "lint-docs: markdownlint-cli2 needs Node.js 18 or later; this is $(node --version)" >&2
    exit 1
fi

if [[ ! -x "$lint" ]] || ! cmp -s tests/docs/package-lock.json "$tools/package-lock.json"; then
    echo "lint-docs: installing the pinned markdownlint-cli2 into $tools"
    rm -rf "$tools"
    mkdir -p "$tools"
    cp tests/docs/package.json tests/docs/package-lock.json "$tools"/
    (cd "$tools" && npm ci --prefer-offline --ignore-scripts --no-audit --no-fund --loglevel=error)
fi

"$lint"
