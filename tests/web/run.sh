#!/usr/bin/env bash
# Drives the browser build in Debian's Chromium, headless:
#   tests/web/run.sh SITE_DIR     (setup.sh web-test passes build/web)
# playwright-core comes from npm into build/web-test (it uses /usr/bin/chromium; it downloads
# no browser). The site is served by a plain local server on a free port. Screenshots go to
# docs/screenshots/web-*.png.
set -euo pipefail
cd "$(dirname "$0")/../.."
site=$(realpath "${1:?usage: tests/web/run.sh SITE_DIR}")
tools=build/web-test
mkdir -p "$tools"
cp tests/web/package.json "$tools/package.json"
if [ ! -f "$tools/node_modules/playwright-core/package.json" ] ||
   ! grep -q "\"version\": \"$(sed -n 's/.*"playwright-core": "\(.*\)".*/\1/p' tests/web/package.json)\"" \
       "$tools/node_modules/playwright-core/package.json"; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$tools" --no-audit --no-fund --silent
fi
log=$(mktemp)
# The server asks browsers to check with it before they reuse a file (as many static hosts do),
# so a second download of the build, or even a check, shows in its log.
python3 -u - "$site" > "$log" 2>&1 <<'PY' &
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()
handler = functools.partial(Handler, directory=sys.argv[1])
with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
    print(f"Serving HTTP on 127.0.0.1 port {server.server_address[1]} (http://127.0.0.1:{server.server_address[1]}/) ...")
    server.serve_forever()
PY
server=$!
trap 'kill $server 2>/dev/null; rm -f "$log"' EXIT
port=""
for _ in $(seq 50); do
  port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$log" | head -n1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "web test: the local server did not start" >&2; cat "$log" >&2; exit 1; }
SERVER_LOG="$log" NODE_PATH="$PWD/$tools/node_modules" node tests/web/web_test.js "http://127.0.0.1:$port/" docs/screenshots
