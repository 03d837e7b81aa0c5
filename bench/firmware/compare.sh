#!/usr/bin/env bash
# Start, length and CRC-16/XMODEM of a firmware file with 1 MB of data: our reader
# (bench_firmware --hex-info, the function behind "velquin-cli hex-info") against srec_cat
# computing the CRC over the same range, 0xFF where no record writes. Prints both times
# (best of several runs, whole process each), the ratio (target <= 1) and checks that both
# CRCs agree (exit 1 if not).
#
# Usage: bench/firmware/compare.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
bench="$build/bin/bench_firmware"
[ -x "$bench" ] || { echo "build bench_firmware first (cmake --build $build --target bench_firmware)" >&2; exit 1; }
command -v srec_cat >/dev/null || { echo "srec_cat missing (Debian package srecord)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# srec_cat's CRC-16 with -xmodem is the same sum as ours: check it on the known vector.
printf '123456789' > "$work/vec.bin"
vec=$(srec_cat "$work/vec.bin" -binary -crc16-big-endian 9 -xmodem -crop 9 11 -o - -hex-dump |
      awk '{print $2 $3}')
[ "$vec" = "31C3" ] || { echo "srec_cat CRC-16/XMODEM of \"123456789\" is $vec, not 31C3" >&2; exit 1; }

hex="$work/firmware.hex"
"$bench" --make-hex "$hex" 1048576

# Our answer gives the range: the image address with its top bit cleared is the address in
# the file.
ours=$("$bench" --hex-info "$hex")
read -r start length crc < <(echo "$ours" | sed -E 's/start=0x([0-9A-F]+) length=0x([0-9A-F]+) crc=0x([0-9A-F]+)/\1 \2 \3/')
from=$(( 0x$start & 0x7FFFFFFF ))
to=$(( from + 0x$length ))
anchor_cmd=(srec_cat "$hex" -intel -crop "$from" "$to" -fill 0xFF "$from" "$to"
            -crc16-big-endian "$to" -xmodem -crop "$to" $((to + 2)) -o - -hex-dump)
anchor_crc=$("${anchor_cmd[@]}" | awk '{print $2 $3}')

best_ms() {  # best wall time of $runs runs of the command, in milliseconds (3 decimals)
  local best=""
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    local d=$(( t1 - t0 ))
    if [ -z "$best" ] || [ "$d" -lt "$best" ]; then best=$d; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e6 }'
}
ours_ms=$(best_ms "$bench" --hex-info "$hex")
anchor_ms=$(best_ms "${anchor_cmd[@]}")
ratio=$(awk -v a="$ours_ms" -v b="$anchor_ms" 'BEGIN { printf "%.2f", a / b }')

echo "file: $(stat -c %s "$hex") bytes, 1048576 bytes of data, range 0x$(printf %08X "$from")..0x$(printf %08X "$to")"
echo "ours:     $ours   ${ours_ms} ms"
echo "srec_cat: crc=0x$anchor_crc   ${anchor_ms} ms"
echo "ratio ours/srec_cat: $ratio (target <= 1)"
if [ "$crc" != "$anchor_crc" ]; then
  echo "CRC MISMATCH: ours 0x$crc, srec_cat 0x$anchor_crc" >&2
  exit 1
fi
echo "CRCs agree"
