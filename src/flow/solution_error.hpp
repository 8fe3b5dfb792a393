// How far a section's heads are from the exact solution of its discrete
// equations, and how much of the flow through the top that leaves unknown:
// what decides whether a budget may be printed as right, and which of its
// hinge lines are measured rather than rounding noise.
#pragma once

#include "flow/section.hpp"

#include <vector>

namespace aquifer2d {

// Every head of rows 0..n, columns 1..columns, a finite number: what any
// result is checked for first.
bool all_finite(const section_view& h);

// a * b - product for product the rounded a * b: exactly, as a correctly
// rounded fused multiply-add gives it, bit for bit, on every target and
// without a fused operation, for every product that is a normal double
// (the library's fused operation for the others).
double product_error(double a, double b, double product);

// The residual of the equation of solved cell (i, j), the net flow into it,
// the sum of C (h_neighbour - h[i][j]) over its open faces (a closed face
// contributes nothing, a face of prescribed head counts it as its
// neighbour's) and its recharge, C the face's conductance. Each term and the sum
// are carried in twice a double's precision and rounded once, so that the
// residual of heads that are right to their last bits is not swamped by the
// rounding of terms kx / ky times larger than it.
double cell_residual(const section& s, const section_view& h, int i, int j);

// cell_residual of every solved cell of row i, bit for bit, columns 1 ..
// columns into residuals[0 .. columns - 1]: what a refinement takes of
// every cell, in one pass along the row.
void row_residuals(const section& s, const section_view& h, int i, double* residuals);

// The sum over the solved cells of |residual|, relative to the sum of the
// magnitudes of the weighted heads in their equations, C (|h_neighbour| +
// |h[i][j]|) over the open faces (zero where all are zero): heads right to
// their rounding leave some 1e-16 here, whatever kx / ky.
double relative_residual(const section& s, const section_view& h);

// The least each column's flow through the top can be off by: the heads are
// no nearer the exact solution than their own rounding, a few units of the
// last place of h[0][j] and h[1][j], and the flow's difference carries it
// times the top face's conductance. Element 0 unused.
std::vector<double> top_flow_rounding(const section& s, const section_view& h);

// The same for the flows through the heads prescribed on the sides and the
// base, all together: the rounding of each head face's difference.
double head_face_rounding(const section& s, const section_view& h);

// What further sweeps over a copy of the swept heads show of the error the
// sweeps have left.
struct sweep_error {
    // The factor by which the sums of corrections shrink from one sweep to
    // the next, their geometric mean over the further sweeps; 1 or more
    // where they do not shrink.
    double contraction;
    // The sums no larger than the rounding of the heads makes them: the
    // sweeps have gone as far as doubles go, and contract no more.
    bool at_rounding;
    // By column, 1 .. columns (element 0 unused): how far the flow through
    // the top may still be from the converged one, infinite where the sweeps
    // do not contract.
    std::vector<double> top;
    // The same for the flows through the heads prescribed on the sides and
    // the base, all together.
    double boundaries;
};

// The error left in a cell is the sum of all the corrections it has still to
// receive: those of the further sweeps, and beyond them the last one's
// shrinking geometrically at the contraction. Only the first solved row
// enters the top flows, and only the cells beside a head the flows through
// the sides and base.
sweep_error estimate_sweep_error(const section& s, const sweep_settings& settings, const section_view& swept);

// The sum over the solved cells of |residual|, the flow that the heads leave
// unbalanced: at least what IN - OUT shows (it is their sum), and for heads
// far from solved, whose residuals cancel in that sum, far more.
double total_residual(const section& s, const section_view& h);

// The same by column (element 0 unused): what the cells under each column
// of the top leave unbalanced.
std::vector<double> column_residuals(const section& s, const section_view& h);

// The sum of the columns' errors: the most the flow through the top, and so
// the budget, can be off by.
double total_error(const std::vector<double>& top_error);

} // namespace aquifer2d
