#!/usr/bin/env bash
# The CPU time of the Windows build's write under Wine, against the
# simulated board served on a pty (`sim --pty`, the Linux build) through
# Wine's COM5, with a long erase: the time the chip is silent is where a
# wait that polls would show. Prints, for the Linux build on the pty and the
# Windows build under Wine: the elapsed time, the writer's own CPU time and,
# under Wine, the CPU time of Wine's server (every serial call of a Windows
# program goes through it), which the writer's own figure leaves out.
# Usage: bench/wine_write_cpu.sh [ERASE_SECONDS]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
erase=${1:-20}
[ -x build/h8sxwriter ] || scripts/build h8sxwriter >/dev/null
[ -x build-windows/h8sxwriter.exe ] || scripts/build-windows h8sxwriter >/dev/null
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
board=""
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  if [ -n "$board" ]; then kill "$board" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
"$wine" wineboot -i >/dev/null 2>&1 || true
board_on() {
  rm -f "$work/tty"
  build/h8sxwriter sim --pty "$work/tty" --sim=flash=none,erase-time="${erase}s" >/dev/null 2>&1 &
  board=$!
  for _ in $(seq 50); do [ -L "$work/tty" ] && break; sleep 0.1; done
  ln -sfn "$(readlink -f "$work/tty")" "$WINEPREFIX/dosdevices/com5"
}
board_off() { kill "$board"; wait "$board" 2>/dev/null || true; board=""; }
# User plus system CPU seconds of process PID so far.
cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"; }

printf '%-22s %9s %11s %14s\n' "writer" "elapsed" "writer cpu" "wineserver cpu"
board_on
/usr/bin/time -f '%e %U %S' -o "$work/time" build/h8sxwriter write examples/blink.mot --port "$work/tty" --quiet >/dev/null
read -r elapsed user sys <"$work/time"
printf '%-22s %8ss %10.2fs %14s\n' "Linux, tty" "$elapsed" "$(echo "$user + $sys" | bc)" "-"
board_off

board_on
"$wineserver" -p >/dev/null 2>&1 || true  # Wine's server up, and staying, before the count starts
server=$(pgrep -n "^wineserver")
before=$(cpu_of "$server")
/usr/bin/time -f '%e %U %S' -o "$work/time" "$wine" build-windows/h8sxwriter.exe write examples/blink.mot \
  --port COM5 --quiet >/dev/null
read -r elapsed user sys <"$work/time"
after=$(cpu_of "$server")
printf '%-22s %8ss %10.2fs %13.2fs\n' "Windows, Wine COM5" "$elapsed" "$(echo "$user + $sys" | bc)" \
  "$(echo "$after - $before" | bc)"
board_off
echo "erase time ${erase} s; blink.mot, 4096 bytes at 38400 bit/s; $(nproc) cores"
