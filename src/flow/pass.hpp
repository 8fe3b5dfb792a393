// A pass of the pipelined sweeps: the grid layout it works on, and the
// variants compiled for different instruction sets (see pass_kernel.hpp for
// how a pass computes exactly the literal sweeps' numbers).
#pragma once

#include "flow/grid.hpp"

#include <span>

namespace aquifer2d {

inline constexpr int pass_lanes = 8;
inline constexpr int pass_first_step = first_row + first_column;
inline constexpr int pass_last_step = last_row + last_column + 2 * (pass_lanes - 1);
inline constexpr int pass_steps = pass_last_step + 1;

// The grid as a pass reads and writes it: cell (i, j) at cell[i][pass_pad + j],
// with room on both sides for the columns that lanes reach outside the grid.
inline constexpr int pass_pad = 24;
inline constexpr int pass_columns = pass_pad + grid_columns + pass_pad;
struct pass_grid {
    double cell[grid_rows][pass_columns];
};

// Row 0 as the lanes of row 1 see it at each step: lane[s][l] is the top head
// of column s - 2l, zero outside columns 1..100.
struct pass_top {
    alignas(64) double lane[pass_steps][pass_lanes];
};

// Runs sweeps k0 .. k0 + count - 1 (count 1..pass_lanes) over `grid`, which
// holds sweep k0 - 1 on entry and sweep k0 + count - 1 on return in rows
// 1..9, columns 1..100, and stores each sweep's sum of corrections.
using pass_function = void (*)(pass_grid& grid, const pass_top& top, int count, double* sums);

void run_pass_generic(pass_grid& grid, const pass_top& top, int count, double* sums);
void run_pass_avx2(pass_grid& grid, const pass_top& top, int count, double* sums);
void run_pass_avx512(pass_grid& grid, const pass_top& top, int count, double* sums);

struct pass_variant {
    const char* name;
    pass_function run;
};

// The variants this processor can run, widest first; the last is always the
// baseline one.
std::span<const pass_variant> pass_variants();

} // namespace aquifer2d
