#!/usr/bin/env bash
# Start-up time (process launch to the page's sign-in section shown) and resident memory after
# load, over several runs under Xvfb. Usage: run-startup-bench.sh PROBE [RUNS]
set -euo pipefail
probe="$1"
runs="${2:-7}"
work="$(mktemp -d)"
trap 'sleep 1; rm -rf "$work" 2>/dev/null || true' EXIT
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" APPDATA="$work/appdata"
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
  probe="$1"; runs="$2"; work="$3"
  for i in $(seq "$runs"); do
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time.$i" "$probe" >"$work/out.$i" 2>/dev/null
    loaded=$(sed -n "s/^loaded_at_ns=//p" "$work/out.$i")
    rss=$(sed -n "s/^rss_kib=//p" "$work/out.$i")
    web=$(sed -n "s/^web_processes_rss_kib=//p" "$work/out.$i")
    max=$(sed -n "s/.*Maximum resident set size (kbytes): //p" "$work/time.$i")
    echo "run $i: start-to-loaded $(( (loaded - start) / 1000000 )) ms," \
         "program RSS ${rss} KiB (max ${max} KiB), web processes RSS ${web} KiB"
  done
' _ "$probe" "$runs" "$work"
