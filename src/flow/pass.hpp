// A pass of the pipelined sweeps: the grid layout it works on, and the
// variants compiled for different instruction sets (docs/pipeline.md says
// how a pass computes exactly the literal sweeps' numbers).
#pragma once

#include "flow/grid.hpp"

#include <span>

namespace aquifer2d {

// A pass carries a wave of sweeps at a time, one per lane of its vectors:
// eight at most, as many as a variant's vector holds.
inline constexpr int pass_max_lanes = 8;
// A lane comes round to a row's first column again every 100 steps.
inline constexpr int pass_wave_steps = last_column - first_column + 1;
// A run of a pass takes at most 64 sweeps, whole waves of every variant.
inline constexpr int pass_run_sweeps = 64;

// The heads between runs of a pass, rows 1..9 and columns 1..100 of
// cell[i][j]; the pass keeps its own boundaries.
struct pass_grid {
    double cell[grid_rows][grid_columns];
};

// A column counted on past 100 or back past 1, brought round into 1..100:
// lane l is 2l columns behind lane 0, on its own sweep's column wrapped.
constexpr int wrap_column(int column)
{
    return ((column - 1) % last_column + last_column) % last_column + 1;
}

// Row 0 as the lanes of row 1 see it: lane[c][l] is the top head over lane l
// when lane 0 is on column c (1..100), lane l being 2l columns behind,
// wrapped round from column 1 to 100.
struct pass_top {
    alignas(64) double lane[last_column + 1][pass_max_lanes];
};

// Runs sweeps k0 .. k0 + count - 1 over `grid`, which holds sweep k0 - 1 on
// entry and sweep k0 + count - 1 on return in rows 1..9, columns 1..100, and
// stores each sweep's sum of corrections. `count` is a multiple of the
// variant's lanes up to pass_run_sweeps, or below its lanes.
using pass_function = void (*)(pass_grid& grid, const pass_top& top, int count, double* sums);

// Each variant's lanes: one vector a row, the machine's own.
inline constexpr int pass_baseline_lanes = 2; // 128 bits
inline constexpr int pass_avx2_lanes = 4;     // 256 bits
inline constexpr int pass_avx512_lanes = 8;   // 512 bits

void run_pass_baseline(pass_grid& grid, const pass_top& top, int count, double* sums);
void run_pass_avx2(pass_grid& grid, const pass_top& top, int count, double* sums);
void run_pass_avx512(pass_grid& grid, const pass_top& top, int count, double* sums);

struct pass_variant {
    const char* name;
    pass_function run;
    bool fused_division; // divides by fused multiply-add, not by the divider
    int lanes;           // sweeps in a wave, 1..pass_max_lanes, dividing pass_run_sweeps
};

// The variants this processor can run, widest first; the last is always the
// baseline one.
std::span<const pass_variant> pass_variants();

} // namespace aquifer2d
