#!/usr/bin/env bash
# The x86-64 program on processors older than this one, emulated by
# qemu-user: without AVX (Nehalem) and with AVX2 but no AVX-512 (Haswell).
# Each must choose a pass it can run and print the exact bytes, and the
# bit-identity tests must run every pass that processor has. Haswell's
# features that qemu cannot emulate are switched off, so that qemu's warnings
# stay out of standard error. (qemu 7.2 emulates no AVX-512; the native runs
# cover it.)
#   cpu_levels_test.sh <aquifer2d> <aquifer2d_tests>
set -euo pipefail
program=$1
tests=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/expect.sh"
runs_pass() { # whether the bit-identity tests hold that processor to the pass: runs_pass <pass> <tests...>
    local pass=$1
    shift
    bounded 60 "$@" --gtest_list_tests --gtest_filter="sweep_pipeline/each_pass_variant.*/$pass" >"$work/list" &&
        grep -q "^  " "$work/list"
}
variants() { # the passes, of the three, that the tests run on that processor
    local pass found=
    for pass in avx512 avx2 baseline; do
        if runs_pass "$pass" "$@"; then found+="$pass "; fi
    done
    echo "$found"
}
passes() { # the bit-identity tests themselves
    bounded 300 "$@" --gtest_filter='sweep_pipeline/*' --gtest_brief=1 >"$work/tests" 2>&1
}

nehalem=(qemu-x86_64 -cpu Nehalem)
haswell=(qemu-x86_64 -cpu Haswell,-pcid,-x2apic,-tsc-deadline,-hle,-rtm,-invpcid)

expect "Nehalem: the exact bytes" exact_run "${nehalem[@]}" "$program"
expect "Nehalem: only the baseline pass" test "$(variants "${nehalem[@]}" "$tests")" = "baseline "
expect "Nehalem: bit for bit the literal sweeps" passes "${nehalem[@]}" "$tests"
expect "Haswell: the exact bytes" exact_run "${haswell[@]}" "$program"
expect "Haswell: the AVX2 and baseline passes" test "$(variants "${haswell[@]}" "$tests")" = "avx2 baseline "
expect "Haswell: bit for bit the literal sweeps" passes "${haswell[@]}" "$tests"

report
