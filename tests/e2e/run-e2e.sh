#!/usr/bin/env bash
# The end-to-end run: a private cupsd with the two capture queues, the test CA, fresh per-user
# folders, then the driver under Xvfb; afterwards its console output is searched for the run's
# secrets and the start of the WebSocket road. Usage: run-e2e.sh DRIVER SOURCE_DIR OUTDIR
# With VANTREL_UPDATE_SCREENSHOT=1 the main-window screenshot is copied to docs/.
set -euo pipefail
driver="$1"
source_dir="$2"
out="$3"

rm -rf "$out" && mkdir -p "$out"
cups="$out/cups"
cleanup() { "$source_dir/tests/support/cups/private-cupsd" stop "$cups" || true; }
trap cleanup EXIT
"$source_dir/tests/support/cups/private-cupsd" start "$cups" >/dev/null
# shellcheck disable=SC1091
source "$cups/env"
export CUPS_SERVER
bash "$source_dir/tests/support/make-test-certs" "$out/certs" >/dev/null
export SSL_CERT_FILE="$out/certs/ca.pem"
export XDG_DATA_HOME="$out/data" XDG_CACHE_HOME="$out/cache" XDG_CONFIG_HOME="$out/config"
export APPDATA="$out/appdata"
unset VANTREL_API_HOST VANTREL_MESSAGE_HOST

status=0
xvfb-run -a -s "-screen 0 1920x1080x24" "$driver" "$out" "$VANTREL_CAPTURE_DIR" \
  >"$out/console.txt" 2>&1 || status=$?
grep -E '^(PASS|FAIL|exit status)' "$out/console.txt" || true

fail() { echo "FAIL $*"; status=1; }
while IFS= read -r secret; do
  [ -n "$secret" ] || continue
  if grep -qF -- "$secret" "$out/console.txt"; then fail "a secret appears on the console"; fi
done <"$out/secrets.txt"
rm -f "$out/secrets.txt"
for line in "WebSocket连接成功" "🔔 收到新订单通知，订单ID: E2E-1001" \
            "🔔 收到完整订单数据，订单ID: E2E-2002" "🔔 收到完整订单数据，订单ID: E2E-3003" \
            "WebSocket连接断开，准备重连..." "等待 5 秒后重连..."; do
  grep -qF -- "$line" "$out/console.txt" || fail "console lacks: $line"
done
[ "$(grep -cF 'WebSocket连接成功' "$out/console.txt")" -ge 2 ] || fail "no second connection"
echo "screenshots: $out"

if [ "$status" -eq 0 ] && [ "${VANTREL_UPDATE_SCREENSHOT:-}" = 1 ]; then
  mkdir -p "$source_dir/docs"
  cp "$out/main-window.png" "$source_dir/docs/main-window.png"
fi
exit "$status"
