#!/usr/bin/env bash
# Window tests under a virtual display: two runs of the test build of the window layer sharing
# one per-user data folder (local storage must survive the restart).
set -euo pipefail
driver="$1"
out="$2"
rm -rf "$out" && mkdir -p "$out"
export XDG_DATA_HOME="$out/data" XDG_CACHE_HOME="$out/cache" XDG_CONFIG_HOME="$out/config"
export APPDATA="$out/appdata"
nonce="kept-$$-$RANDOM"
xvfb-run -a -s "-screen 0 1920x1080x24" "$driver" --first "$out" "$nonce"
xvfb-run -a -s "-screen 0 1920x1080x24" "$driver" --second "$nonce"
test -s "$out/window-sign-in.png"
