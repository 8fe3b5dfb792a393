// Relaxation of the grid to the discrete steady state of the flow equation,
// each cell's net flow through its faces zero,
//
//   sum over the faces of C (h[neighbour] - h[i][j]) = 0,
//
// which for the fixed problem's faces (C = ax along a row, ay across) is
//
//   ax (h[i][j-1] - 2 h[i][j] + h[i][j+1]) + ay (h[i-1][j] - 2 h[i][j] + h[i+1][j]) = 0,
//
// by Gauss-Seidel sweeps with over-relaxation, in place, until the sum of the
// absolute corrections of one sweep falls below the tolerance.
#pragma once

#include "flow/section.hpp"

#include <span>

namespace aquifer2d {

// The order in which a sweep visits the cells of a row: left to right, each
// cell seeing the new value of its left neighbour and the previous sweep's of
// its right one, as the program sweeps; or right to left, the other way round.
enum class column_order { left_to_right, right_to_left };

// One sweep over the solved rows, each left to right, refreshing the boundary
// cells as it goes. Returns the sum of the absolute corrections of the sweep.
// The fixed problem's grid is one section among others, swept by the same
// loop: each cell's neighbours weighted by the conductances of the faces to
// them, which for the fixed problem are its constants. A section's rows may
// also be swept in the order given, with the same update, ghost copies and
// refresh of the top; left to right is the sweep without an order, bit for
// bit.
double relax_sweep();
double relax_sweep(const section& s, const sweep_settings& settings, const section_view& h);
double relax_sweep(const section& s, const sweep_settings& settings, const section_view& h,
                   column_order order);
double relax_sweep(section_grid& g);

// The stopping rule: strictly below the tolerance, so a sum equal to it
// sweeps once more.
bool converged(double sum_of_corrections);

// Whoever follows a solve: `report` receives the sums of corrections of
// consecutive sweeps, the first of them sweep `first_sweep` (the first sweep
// of a solve is 1), each group as soon as it is final, with `to` as its
// first argument. The solver itself writes nothing.
struct progress {
    void (*report)(void* to, int first_sweep, std::span<const double> sums_of_corrections);
    void* to;
};

// A solve nobody follows.
inline constexpr progress no_progress{[](void*, int, std::span<const double>) {}, nullptr};

// How a run of sweeps ended: after `sweeps` sweeps, the last with the sum
// `last_sum`, below the tolerance or at the limit on the sweeps.
struct sweep_outcome {
    int sweeps;
    double last_sum;
    bool converged;
};

// The literal loop: sweeps until tolerance > a sweep's sum of corrections,
// reporting each sweep's sum as soon as the sweep is done.
void solve_literal(progress follow);

// The same loop over a section's grid, stopping at `max_sweeps` sweeps if
// the tolerance is not reached by then.
sweep_outcome solve_literal(section_grid& g, int max_sweeps, progress follow);

} // namespace aquifer2d
