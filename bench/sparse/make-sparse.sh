#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Assembles and links bench/sparse/sparse.s with the H8/300 cross binutils
# and writes its S-records (objcopy -O srec: S2 records, an S8 end record).
# With a second file name it also writes the same program as an ELF
# executable (big-endian ELF32, one loadable segment per run of bytes).
#   bench/sparse/make-sparse.sh OUTPUT.mot [OUTPUT.elf]
# Installs binutils-h8300-hms when its tools are missing.
#
# The H8 cross binutils in Debian read and write COFF only, so the ELF file
# is converted from the S-records by the host's binutils: objcopy turns each
# run of bytes into a section at its address, ld (accepting the unknown
# architecture) links them into an executable at those addresses, and the
# machine field, which the host's tools leave empty, is set to the H8S (48).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
elf=${2:-}
if ! command -v h8300-hms-as >/dev/null || ! command -v h8300-hms-ld >/dev/null; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends binutils-h8300-hms >/dev/null
fi
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
h8300-hms-as -o "$work/sparse.o" "$here/sparse.s"
h8300-hms-ld -m h8300s -T "$here/sparse.ld" -o "$work/sparse.coff" "$work/sparse.o"
h8300-hms-objcopy -O srec "$work/sparse.coff" "$out"
[ -n "$elf" ] || exit 0

objcopy -I srec -O elf32-big "$out" "$work/sections.o"
starts=$(objdump -h "$work/sections.o" | awk '$2 ~ /^\.sec/ { printf " --section-start=%s=0x%s", $2, $4 }')
echo 'SECTIONS { }' >"$work/empty.ld"
# shellcheck disable=SC2086 # one option per section
ld --accept-unknown-input-arch -b elf32-big "$work/sections.o" --oformat elf32-big -T "$work/empty.ld" \
  $starts -e 0x100 -o "$elf"
printf '\000\060' | dd of="$elf" bs=1 seek=18 conv=notrunc status=none
