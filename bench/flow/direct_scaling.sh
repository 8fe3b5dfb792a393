#!/usr/bin/env bash
# Whole runs of aquifer2d-flow's solvers against the unknowns, by turns: in
# each round every solver, section and --refine once, so that the machine's
# load falls on all alike. Writes a CSV line a run:
#   solver,section,refine,unknowns,round,seconds,peak_kib
# seconds the wall time (the shell's EPOCHREALTIME around GNU time), the
# peak resident memory from GNU time's %M; scipy's row its spsolve alone.
#
#   bench/flow/direct_scaling.sh BUILD BENCH_BUILD ROUNDS > scaling.csv
# BUILD holds aquifer2d-flow (the dev or release build), BENCH_BUILD the
# benchmarks' build with its peers (cmake --preset bench).
set -euo pipefail
build=$1
bench=$2
rounds=${3:-3}
flow=$build/aquifer2d-flow
cholmod=$bench/bench/aquifer2d-flow-cholmod
amg=$bench/bench/aquifer2d-flow-amg
here=$(dirname "$0")
lens="--zone 40:60:3:6:1:0.01"
layer="--layer 3:6:1:0.01"
mem=$(mktemp)
trap 'rm -f "$mem"' EXIT

# solver, section, program and options | the refinements
runs=(
    "sor uniform $flow --solver=sor|1 3 5"
    "transform uniform $flow --solver=direct|1 9 21 35 45"
    "transform layered $flow --solver=direct $layer|1 9 21 35 45"
    "ldlt lensed $flow --solver=direct $lens|1 9 21 35"
    "cholmod lensed $cholmod --solver=direct $lens|1 9 21"
    "amg lensed $amg --solver=direct $lens|1 9 21 35"
)
echo "solver,section,refine,unknowns,round,seconds,peak_kib"
for round in $(seq 1 "$rounds"); do
    for run in "${runs[@]}"; do
        read -r solver section program options <<<"${run%%|*}"
        for R in ${run##*|}; do
            unknowns=$((100 * R * ((19 * R - 1) / 2)))
            s=$EPOCHREALTIME
            # The options split into words. A run that fails is no
            # measurement: said on standard error, and no line.
            # shellcheck disable=SC2086
            if ! /usr/bin/time -f %M -o "$mem" "$program" $options --refine "$R" > /dev/null 2>&1; then
                echo "$solver $section --refine $R failed: left out" >&2
                continue
            fi
            e=$EPOCHREALTIME
            printf '%s,%s,%d,%d,%d,%.3f,%s\n' "$solver" "$section" "$R" "$unknowns" "$round" \
                "$(echo "$e - $s" | bc)" "$(cat "$mem")"
        done
    done
    for R in 1 9 21; do
        read -r unknowns seconds peak _ < <(/usr/bin/python3 "$here/scipy_peer.py" "$R")
        printf 'scipy,lensed,%d,%d,%d,%s,%s\n' "$R" "$unknowns" "$round" "$seconds" "$peak"
    done
done
