#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The time the production database adds to one board's write, on SQLite and
# on PostgreSQL (a private server, started here in a temporary folder on a
# Unix socket and stopped at the end), against the time of the write itself
# (a single write of a SIZE_KB image to a simulated board, median of RUNS).
# Usage: bench/production_bench.sh [SIZE_KB [RUNS [BOARDS]]]   (default: 16 3 200)
# "open" is what a single write pays (the database opened, a value reserved,
# the attempt recorded); "board" what each further board of a gang adds (one
# reservation and one record). Needs the postgresql package for the second
# half (scripts/setup --postgresql); without it only SQLite is measured.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/h8sxwriter ] && [ -x build/bench/production_bench ] || scripts/build h8sxwriter production_bench >/dev/null
kb=${1:-16} runs=${2:-3} boards=${3:-200}
work=$(mktemp -d)
as=()
if [ "$(id -u)" -eq 0 ]; then as=(runuser -u postgres --); fi
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
cleanup() {
  [ -n "$bin" ] && [ -d "$work/pg" ] && "${as[@]}" "$bin/pg_ctl" -D "$work/pg" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache

# The write itself.
head -c $((kb * 1024)) /dev/urandom >"$work/img.bin"
objcopy -I binary -O srec --srec-forceS3 "$work/img.bin" "$work/img.mot"
times=()
for ((r = 0; r < runs; r++)); do
  /usr/bin/time -f '%e' -o "$work/time" build/h8sxwriter write "$work/img.mot" --json \
    --sim=flash="$work/flash.bin" >"$work/out"
  grep -q '"outcome":"done"' "$work/out" || { echo "production_bench: the write failed: $(cat "$work/out")" >&2; exit 1; }
  times+=("$(cat "$work/time")")
done
write=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "write of a $kb KB image to a simulated board: median $write s ($runs runs)"

echo "SQLite ($work/production.db):"
build/bench/production_bench "$work/production.db" "$boards" | sed 's/^/  /'

if [ -n "$bin" ]; then
  mkdir "$work/pg" && chmod 711 "$work"
  [ "${#as[@]}" -gt 0 ] && chown postgres "$work/pg"
  "${as[@]}" "$bin/initdb" -D "$work/pg" -A trust -U h8 >/dev/null
  "${as[@]}" "$bin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w -o "-k $work/pg -c listen_addresses=" start >/dev/null
  "$bin/createdb" -h "$work/pg" -U h8 bench
  echo "PostgreSQL (a local server on a Unix socket):"
  build/bench/production_bench "postgresql:///bench?host=$work/pg&user=h8" "$boards" | sed 's/^/  /'
else
  echo "PostgreSQL: no server installed (scripts/setup --postgresql)"
fi
