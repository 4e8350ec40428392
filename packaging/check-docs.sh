#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks that every command that the program's --help lists has an entry in
# the manual page and is offered by the bash completion. (The options are
# checked against the option table itself by tests/cli/OptionTableTest.cpp.)
#   check-docs.sh EXECUTABLE MANPAGE COMPLETION
set -u
exe=$1 man=$2 completion=$3

help=$("$exe" --help) || { echo "FAIL: $exe --help"; exit 1; }
# The commands: the first word of each line of the "Commands:" block.
commands=$(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/{/^  [a-z]/{s/^  \([a-z][a-z-]*\).*/\1/;p}}')
[ -n "$commands" ] || { echo "FAIL: no commands found in --help"; exit 1; }

failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
for c in $commands; do
    "$exe" "$c" --help >/dev/null || fail "$exe $c --help"
    grep -q "^\.TP\$" "$man" && grep -A1 '^\.TP$' "$man" | grep -q "^\.B[IR]* *\"*$c\b" \
        || fail "command '$c' has no entry in $man"
    grep -qw -e "$c" "$completion" || fail "command '$c' is not in $completion"
done
[ "$failures" -eq 0 ] && echo "documented: commands" $commands
exit $((failures > 0))
