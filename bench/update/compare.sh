#!/usr/bin/env bash
# A 200 MB file from nginx on 127.0.0.1, fetched by the download thread whole and in ranges
# of 64 KB (bench_download) and by the curl command-line tool, in the same run. The file is
# large enough that one fetch takes long against the noise of a shared machine (20 MB took
# some 30 ms, and the ratio moved between 0.5 and 1.9 from run to run). Prints, for each of
# the three, the best time and the range over the runs (curl's own total time of the
# transfer, ours from the start of the queue to the file complete under its name), and both
# throughput ratios ours/curl: of the best times (target >= 0.8 each) and their range over
# the runs, run i of ours against run i of curl. Checks that every copy equals the original.
#
# Usage: bench/update/compare.sh [BUILD_DIR] [RUNS] [MB]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
mb=${3:-200}
[ "$mb" -ge 200 ] || { echo "fetch at least 200 MB, or the times are noise" >&2; exit 1; }
bytes=$((mb * 1048576))
bench="$build/bin/bench_download"
[ -x "$bench" ] || { echo "build bench_download first (cmake --build $build --target bench_download)" >&2; exit 1; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "nginx missing (scripts/install-deps.sh)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl missing (scripts/install-deps.sh)" >&2; exit 1; }
work=$(mktemp -d)
nginx_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www"
head -c "$bytes" /dev/urandom > "$work/www/file.bin"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log off;
  default_type application/octet-stream;
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
"$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.05
done
url="http://127.0.0.1:$port/file.bin"

curl_runs=""
for _ in $(seq "$runs"); do
  t=$(curl -s -o "$work/curl.bin" -w '%{time_total}' "$url")
  curl_runs="$curl_runs $(awk -v s="$t" 'BEGIN { printf "%.3f", s * 1000 }')"
done
whole_runs=$("$bench" --fetch "$url" "$work/whole.bin" --runs "$runs")
ranged_runs=$("$bench" --fetch "$url" "$work/ranged.bin" --ranged --runs "$runs")

for f in curl whole ranged; do
  cmp -s "$work/www/file.bin" "$work/$f.bin" || { echo "$f.bin differs from the original" >&2; exit 1; }
done

# "best min max" of a list of times.
stats() { echo "$1" | awk '{ lo = $1; hi = $1; for (i = 2; i <= NF; i++) { if ($i < lo) lo = $i; if ($i > hi) hi = $i } print lo, hi }'; }
line() {
  read -r lo hi <<<"$(stats "$2")"
  printf "%-14s best %9.1f ms  %8.1f MB/s   runs %.1f .. %.1f ms\n" "$1" "$lo" \
    "$(awk -v m="$lo" -v s="$mb" 'BEGIN { print s / (m / 1000) }')" "$lo" "$hi"
}
# Ratio of the best times, and min .. max of curl run i / ours run i.
ratio() {
  awk -v c="$1" -v o="$2" 'BEGIN {
    n = split(c, cs, " "); split(o, os, " ")
    cb = cs[1]; ob = os[1]
    for (i = 1; i <= n; i++) {
      if (cs[i] < cb) cb = cs[i]; if (os[i] < ob) ob = os[i]
      r = cs[i] / os[i]; if (i == 1 || r < lo) lo = r; if (i == 1 || r > hi) hi = r
    }
    printf "%.2f (runs %.2f .. %.2f)", cb / ob, lo, hi
  }'
}
echo "file: $bytes bytes from nginx on 127.0.0.1, $runs runs each"
line "curl:" "$curl_runs"
line "ours, whole:" "$whole_runs"
line "ours, ranged:" "$ranged_runs"
echo "ratio whole/curl:  $(ratio "$curl_runs" "$whole_runs") (target >= 0.8)"
echo "ratio ranged/curl: $(ratio "$curl_runs" "$ranged_runs") (target >= 0.8)"
