#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The production database's tests against a real PostgreSQL server: a
# private one, made with initdb in a temporary folder, listening only on a
# Unix socket in that folder, and stopped (and removed) at the end.
#
#   tests/production/pg-test.sh [BUILD_DIR]
#
# Runs the store's tests on PostgreSQL, then the end-to-end tests of the
# command line on it (several stations' gang writes on one database, a server
# that stops in the middle of a run). As root, the server runs as the
# `postgres` user (initdb refuses root). Needs the postgresql package
# (scripts/setup --postgresql installs it).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ]; then
  echo "pg-test: no PostgreSQL server installed (scripts/setup --postgresql)" >&2
  exit 1
fi

dir=$(mktemp -d /tmp/h8pg-XXXXXX)
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$dir"
  as=(runuser -u postgres --)
fi
stop() {
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT

"${as[@]}" "$bin/initdb" -D "$dir/data" -A trust -U h8 -E UTF8 >/dev/null
pgctl() { "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w "$@"; }
pgctl -o "-k $dir -c listen_addresses= -c max_connections=50" start >/dev/null
"$bin/createdb" -h "$dir" -U h8 h8test

export H8_TEST_PG_URI="postgresql:///h8test?host=$dir&user=h8"
# How the end-to-end test stops and starts the server in the middle of a run.
export H8_TEST_PG_STOP="${as[*]} $bin/pg_ctl -D $dir/data -m fast -w stop >/dev/null"
export H8_TEST_PG_START="${as[*]} $bin/pg_ctl -D $dir/data -l $dir/log -w -o '-k $dir -c listen_addresses= -c max_connections=50' start >/dev/null"

"$build/tests/production/production_tests" --gtest_filter='*PostgreSQL*' --gtest_brief=1
if [ -x "$build/tests/cli/cli_production_tests" ]; then
  "$build/tests/cli/cli_production_tests" --gtest_filter='*PostgreSQL*' --gtest_brief=1
fi
echo "pg-test: passed"
