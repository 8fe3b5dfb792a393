#!/usr/bin/env bash
# The Windows build of the program, run under Wine: every line end of both
# streams is CR LF, and with CR LF turned back into LF the bytes are those of
# the Linux build. A write error is reported as on Linux.
#   windows_program_test.sh <aquifer2d.exe> <scratch directory>
set -euo pipefail
program=$1
work=$2
mkdir -p "$work"

# Wine's own diagnostics must not mix into the program's standard error, and
# its first start creates a prefix, which takes a few seconds.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$work/wineprefix"
[ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1

# The prefix is made before the bound applies (it copies DLLs of up to some
# 27 MB), but Wine may rewrite its registry, some 1.7 MB, within it.
most_output_kib=4096
source "$(dirname "$0")/expect.sh"
lf_md5() { sed 's/\r$//' "$1" | md5sum | cut -d' ' -f1; }
crlf_count() { grep -c $'\r$' "$1" || true; }
bare_lf_count() { tr -cd '\n' <"$1" | wc -c; }

# A run under Wine takes well under ten seconds once the prefix exists.
status=0
bounded 30 wine "$program" >"$work/stdout" 2>"$work/stderr" || status=$?
expect "exit status 0 (was $status)" test "$status" -eq 0
stdout_size=$(($(expected aquifer2d.stdout size) + 11))
expect "standard output is $stdout_size bytes" test "$(wc -c <"$work/stdout")" -eq "$stdout_size"
expect "standard output has 11 CR LF line ends and no bare LF" \
    test "$(crlf_count "$work/stdout")" -eq 11 -a "$(bare_lf_count "$work/stdout")" -eq 11
expect "standard output with LF line ends is the Linux output" \
    test "$(lf_md5 "$work/stdout")" = "$(expected aquifer2d.stdout md5)"
expect "standard error has 4085 CR LF line ends and no bare LF" \
    test "$(crlf_count "$work/stderr")" -eq 4085 -a "$(bare_lf_count "$work/stderr")" -eq 4085
expect "standard error with LF line ends is the Linux output" \
    test "$(lf_md5 "$work/stderr")" = "$(expected aquifer2d.stderr md5)"

status=0
bounded 30 wine "$program" >/dev/full 2>"$work/stderr" || status=$?
expect "a full standard output exits with status 1 (was $status)" test "$status" -eq 1
expect "and says so on standard error, in a line of its own after the labels" \
    test "$(tail -n 2 "$work/stderr" | tr -d '\r')" = \
    " 0: 1: 2: 3: 4: 5: 6: 7: 8: 9:10:
aquifer2d: write error on standard output: No space left on device"

report
