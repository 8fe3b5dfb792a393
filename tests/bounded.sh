#!/bin/sh
# Runs a test command with a bound on the size of every file it writes, so
# that a solve that never converges, writing its log to a temporary file
# without end, fails at the bound instead of filling the disk; says so when
# it does.
#   bounded.sh <most KiB> <command>...
most_kib=$1
shift
ulimit -f $((most_kib * 2)) # in blocks of 512 bytes
"$@"
status=$?
if [ "$status" -gt 128 ] && [ "$(kill -l "$status")" = XFSZ ]; then
    echo "no convergence: a file passed $most_kib KiB: $*" >&2
fi
exit "$status"
