#!/usr/bin/env bash
# The shipped program itself, as a user meets it: the real `vantrel` binary under Xvfb, the
# sandbox-platform program (demo account, HTTPS and WSS) and a private cupsd with the two capture
# queues. xdotool signs in with the keyboard and presses "Enable All"; the platform then pushes
# a complete order, which must come out of both queues. The log and the console must not hold
# the password. Usage: run-real-binary.sh VANTREL SANDBOX SOURCE_DIR OUTDIR
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --inside "$@"
fi
shift
vantrel="$1"
sandbox="$2"
source_dir="$3"
out="$4"

rm -rf "$out" && mkdir -p "$out"
sandbox_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null || true
  "$source_dir/tests/support/cups/private-cupsd" stop "$out/cups" >/dev/null 2>&1 || true
}
trap cleanup EXIT
fail() { echo "FAIL $*"; exit 1; }
# Waits up to $1 seconds for the command after it to succeed: a busy machine may be slow, so
# every step waits for what it needs rather than for a fixed time.
wait_for() {
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.2
  done
}
"$source_dir/tests/support/cups/private-cupsd" start "$out/cups" >/dev/null
export CUPS_SERVER="$out/cups/cups.sock"

# A port nobody listens on (refused connection), picked at random above the usual ones.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    if ! (echo >"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return
    fi
  done
}
api=$(free_port)
ws=$(free_port)
while [ "$ws" = "$api" ]; do ws=$(free_port); done
mkfifo "$out/push"
exec 3<>"$out/push"
"$sandbox" --port "$api" --ws-port "$ws" --certs "$out/certs" <&3 >"$out/sandbox.log" 2>&1 &
sandbox_pid=$!
wait_for 60 grep -q "^demo account" "$out/sandbox.log" || fail "the sandbox platform did not start"

export VANTREL_API_HOST="127.0.0.1:$api" VANTREL_MESSAGE_HOST="127.0.0.1:$ws"
export SSL_CERT_FILE="$out/certs/ca.pem" APPDATA="$out/appdata"
export XDG_DATA_HOME="$out/data" XDG_CACHE_HOME="$out/cache" XDG_CONFIG_HOME="$out/config"
"$vantrel" >"$out/console.txt" 2>&1 &
app_pid=$!
wait_for 60 xdotool search --name '^Vantrel$' >/dev/null 2>&1 || fail "the window did not show"
sleep 3  # a first guess at when the page binds its form; sign_in below tries again if not

# Sign in with the keyboard: the first Tab reaches the user name, the second the password.
# The sign-in went through once the backend starts its WebSocket task (it writes the address);
# a busy machine may not have bound the form yet at the first attempt, so up to three, and none
# once the task has started (typing into the main section could press its buttons).
sign_in() {
  xdotool mousemove 5 5 click 1
  xdotool key Tab ctrl+a
  xdotool type --delay 60 demo
  xdotool key Tab ctrl+a
  xdotool type --delay 60 demo
  xdotool key Return
}
for _ in 1 2 3; do
  sign_in
  wait_for 30 grep -q "WebSocket连接URL" "$out/console.txt" && break
done
grep -q "WebSocket连接URL" "$out/console.txt" || fail "signing in did not start the WebSocket task"
# Connected once the sandbox can deliver to a session: a bare number (no known shape, nothing
# happens) is pushed until it says so.
pushed() {
  echo 0 >&3
  sleep 0.3
  grep -q "^pushed" "$out/sandbox.log"
}
wait_for 90 pushed || fail "no WebSocket session after signing in"
# The page asks for the order list only after it has drawn the printer list, so the switches
# are in place for the keyboard once the backend has written a line about that request.
wait_for 60 grep -q "\[ORDER_LIST\]" "$out/console.txt" || fail "the page never listed its orders"
import -window root "$out/signed-in.png" 2>/dev/null || true
# From the hidden sign-in form, Tab walks the main section: Logout, the font sizes, each
# printer's switch and test button, Refresh Printers, Enable All.
xdotool key --delay 80 Tab Tab Tab Tab Tab Tab Tab Tab space
enabled() { [ "$(grep -c "已启用用于订单打印" "$out/console.txt")" -ge 2 ]; }
wait_for 60 enabled || fail "Enable All did not enable both printers"
import -window root "$out/printers-enabled.png" 2>/dev/null || true

order='["REAL-1",7,"10001",1,1,1,1,"","陈先生","上海市 南京东路 100 号","555-0110","1.2 km","演示餐厅","1 Demo Street","555-0100",1,"1",[{"dishes_id":1,"dishes_name":"宫保鸡丁","amount":1,"price":"12.99","unit_price":"12.99","remark":"少辣"}],"0.00","0.00","12.99","0.00","0.08","1.04","0.00","0.00","0.00","0.00","0.00","14.03",0,"",1,"","","2024-01-01 12:00:00",""]'
echo "$order" >&3
both_printed() {
  [ -n "$(ls "$out/cups/capture/Vantrel_Receipt_58/" 2>/dev/null)" ] &&
    [ -n "$(ls "$out/cups/capture/Vantrel_Receipt_80/" 2>/dev/null)" ]
}
wait_for 90 both_printed || true  # the counts below say what arrived
sleep 1  # a second receipt would have landed by now
import -window root "$out/pushed-order.png" 2>/dev/null || true
n58=$(ls "$out/cups/capture/Vantrel_Receipt_58/" | wc -l)
n80=$(ls "$out/cups/capture/Vantrel_Receipt_80/" | wc -l)
[ "$n58" -eq 1 ] && [ "$n80" -eq 1 ] || fail "receipts captured: 58 mm $n58, 80 mm $n80 (want 1 and 1)"
for receipt in "$out"/cups/capture/Vantrel_Receipt_*/*.prn; do
  grep -qa "REAL-1" "$receipt" || fail "$receipt does not name the pushed order"
done
echo "PASS the pushed order came out of both capture queues"
grep -q "🔔 收到完整订单数据，订单ID: REAL-1" "$out/console.txt" || fail "console lacks the order line"
log=$(ls "$out"/appdata/Vantrel/logs/*.log)
grep -q "开始打印到打印机: Vantrel_Receipt_80" "$log" || fail "the log lacks the print line"
if grep -q "ZGVtbw==" "$log" "$out/console.txt"; then fail "the password reached the log or console"; fi
echo "PASS the log and console hold the print and not the password"
