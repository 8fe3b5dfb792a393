// Relaxation of the grid to the discrete steady state of the flow equation
//
//   ax (h[i][j-1] - 2 h[i][j] + h[i][j+1]) + ay (h[i-1][j] - 2 h[i][j] + h[i+1][j]) = 0
//
// by Gauss-Seidel sweeps with over-relaxation, in place, until the sum of the
// absolute corrections of one sweep falls below the tolerance.
#pragma once

#include "output/sink.hpp"

namespace aquifer2d {

// One sweep over rows 1..9, each left to right, refreshing the boundary cells
// as it goes. Returns the sum of the absolute corrections of the sweep.
double relax_sweep();

// The stopping rule: strictly below the tolerance, so a sum equal to it
// sweeps once more.
bool converged(double sum_of_corrections);

// Sweeps until tolerance > a sweep's sum of corrections, writing one progress
// line per sweep to `log`.
void solve(sink& log);

} // namespace aquifer2d
