#!/usr/bin/env bash
# Installs the driver of the editor's browser tests (playwright-core, pinned by the package
# lock of tests/editor/browser) into the folder given, once per lock. No browser is fetched:
# the tests drive the system's chromium.
set -euo pipefail
src="$(cd "$(dirname "$0")/../tests/editor/browser" && pwd)"
dir="${1:?usage: editor_browser_setup.sh FOLDER}"
command -v node >/dev/null && command -v npm >/dev/null || {
  echo "editor_browser_setup: node and npm are needed (scripts/setup.sh installs them)" >&2; exit 1; }
mkdir -p "$dir"
if ! cmp -s "$src/package-lock.json" "$dir/package-lock.json" || [ ! -f "$dir/node_modules/playwright-core/package.json" ]; then
  cp "$src/package.json" "$src/package-lock.json" "$dir/"
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$dir" --no-audit --no-fund --ignore-scripts --loglevel=error
fi
