#!/usr/bin/env bash
# A 20 MB file from nginx on 127.0.0.1, fetched by the download thread whole and in ranges
# of 64 KB (bench_download) and by the curl command-line tool, in the same run. Prints the
# best times of several runs (curl's own total time of the transfer, ours from the start of
# the queue to the file complete under its name) and both throughput ratios ours/curl
# (target >= 0.8 each); checks that every copy equals the original.
#
# Usage: bench/update/compare.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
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
head -c 20971520 /dev/urandom > "$work/www/file.bin"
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
  curl -s -o /dev/null "http://127.0.0.1:$port/file.bin" && break
  sleep 0.05
done
url="http://127.0.0.1:$port/file.bin"

curl_ms=""
for _ in $(seq "$runs"); do
  t=$(curl -s -o "$work/curl.bin" -w '%{time_total}' "$url")
  ms=$(awk -v s="$t" 'BEGIN { printf "%.3f", s * 1000 }')
  if [ -z "$curl_ms" ] || awk -v a="$ms" -v b="$curl_ms" 'BEGIN { exit !(a < b) }'; then curl_ms=$ms; fi
done
whole_ms=$("$bench" --fetch "$url" "$work/whole.bin" --runs "$runs")
ranged_ms=$("$bench" --fetch "$url" "$work/ranged.bin" --ranged --runs "$runs")

for f in curl whole ranged; do
  cmp -s "$work/www/file.bin" "$work/$f.bin" || { echo "$f.bin differs from the original" >&2; exit 1; }
done
mb=$(awk 'BEGIN { printf "%.1f", 20971520 / 1048576 }')
echo "file: 20971520 bytes from nginx on 127.0.0.1 (best of $runs)"
printf "curl:          %9s ms  %8.1f MB/s\n" "$curl_ms" "$(awk -v m="$curl_ms" -v s="$mb" 'BEGIN { print s / (m / 1000) }')"
printf "ours, whole:   %9s ms  %8.1f MB/s\n" "$whole_ms" "$(awk -v m="$whole_ms" -v s="$mb" 'BEGIN { print s / (m / 1000) }')"
printf "ours, ranged:  %9s ms  %8.1f MB/s\n" "$ranged_ms" "$(awk -v m="$ranged_ms" -v s="$mb" 'BEGIN { print s / (m / 1000) }')"
echo "ratio whole/curl:  $(awk -v a="$curl_ms" -v b="$whole_ms" 'BEGIN { printf "%.2f", a / b }') (target >= 0.8)"
echo "ratio ranged/curl: $(awk -v a="$curl_ms" -v b="$ranged_ms" 'BEGIN { printf "%.2f", a / b }') (target >= 0.8)"
