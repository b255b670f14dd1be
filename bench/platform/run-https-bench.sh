#!/usr/bin/env bash
# The HTTPS order fetch measured against the sandbox platform, run as a program of its own:
#   bench/platform/run-https-bench.sh [BUILD_DIR] [FETCHES] [BURST]
# Per-fetch time with a trust store the size of the system's (the system bundle plus the test
# CA), then a burst of fetches at once under the usual open-files limit of 1,024.
# VANTREL_BENCH_TRUST=test-ca trusts the test CA alone instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
fetches="${2:-200}"
burst="${3:-2000}"
cmake --build "$build" -j 4 --target https_bench sandbox-platform >/dev/null

work="$(mktemp -d /tmp/vantrel-https-bench.XXXXXX)"
sandbox_pid=""
cleanup() {
  if [ -n "$sandbox_pid" ]; then kill "$sandbox_pid" 2>/dev/null || true; wait "$sandbox_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
bash "$root/tests/support/make-test-certs" "$work/certs" >/dev/null
if [ "${VANTREL_BENCH_TRUST:-system}" = test-ca ]; then
  cp "$work/certs/ca.pem" "$work/bundle.pem"
else
  cat /etc/ssl/certs/ca-certificates.crt "$work/certs/ca.pem" >"$work/bundle.pem"
fi
echo "trust store: $(grep -c 'BEGIN CERTIFICATE' "$work/bundle.pem") certificates" >&2

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$build/tests/support/sandbox/sandbox-platform" --port "$port" --certs "$work/certs" \
  >"$work/sandbox.log" 2>&1 &
sandbox_pid=$!
for _ in $(seq 100); do
  grep -q "sandbox platform API" "$work/sandbox.log" 2>/dev/null && break
  sleep 0.1
done

export SSL_CERT_FILE="$work/bundle.pem"
"$build/bench/platform/https_bench" fetch "127.0.0.1:$port" "$fetches" >/dev/null
"$build/bench/platform/https_bench" burst "127.0.0.1:$port" "$burst" 1024 >/dev/null || true
