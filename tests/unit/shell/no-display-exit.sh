#!/usr/bin/env bash
# Runs the window without any display: expects the failure sentence on standard error, nothing
# else there, and exit status 101.
set -uo pipefail
dir="$(mktemp -d)"
err="$dir/stderr"
trap 'rm -rf "$dir"' EXIT
APPDATA="$dir" XDG_DATA_HOME="$dir/data" env -u DISPLAY -u WAYLAND_DISPLAY "$@" --run-window >/dev/null 2>"$err"
status=$?
echo "exit status: $status"
cat "$err"
[ "$status" -eq 101 ] || { echo "expected exit status 101"; exit 1; }
grep -q '^❌ .*无法初始化 GTK: ' "$err" || { echo "missing failure sentence"; exit 1; }
[ "$(wc -l <"$err")" -eq 1 ] || { echo "expected exactly one line on standard error"; exit 1; }
