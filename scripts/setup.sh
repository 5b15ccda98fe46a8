#!/usr/bin/env bash
# Installs what the builds and tests need from Debian's packages and the report
# page's npm packages; does nothing when all are there.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(
  cmake ninja-build g++ git
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth
  googletest libgtest-dev libbenchmark-dev libzydis-dev
  nodejs npm chromium
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && continue
  # A Node.js package that brings its own npm conflicts with Debian's npm.
  [ "$p" = npm ] && command -v npm >/dev/null && continue
  missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  # Wine's GL and X libraries come in as recommends: keep them.
  apt-get install -y -q "${missing[@]}"
fi

# The report page's chart library and the browser driver of its test, at the
# versions package-lock.json pins (never a browser download: the test drives
# Debian's chromium). Installed again only when the lock file changed since.
web=tools/report/web
if ! cmp -s "$web/package-lock.json" "$web/node_modules/.tamrisk-installed-lock"; then
  echo "Installing the npm packages of $web"
  (cd "$web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund)
  cp "$web/package-lock.json" "$web/node_modules/.tamrisk-installed-lock"
fi
