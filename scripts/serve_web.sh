#!/usr/bin/env bash
# The one command for the page: installs what the web build needs when it is
# missing, builds the engine and the page (make web), and serves them on
# http://127.0.0.1:8023/ until Ctrl-C. Arguments go to serve_web.js
# (--port N, --plain).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" web
make -C "$root" web JOBS="${JOBS:-4}" >/dev/null
exec node "$root/scripts/serve_web.js" "$@"
