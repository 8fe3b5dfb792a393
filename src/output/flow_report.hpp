// What the converged heads mean as flow: the water budget of the section, and
// the flow field and the heads as tables for plotting.
#pragma once

#include "flow/darcy_flow.hpp"
#include "flow/section.hpp"
#include "output/sink.hpp"

namespace aquifer2d {

// The budget in the manner of a groundwater model's volumetric budget: the
// flow through the top of each column, what enters and leaves through each
// boundary, IN - OUT, the percent discrepancy and every hinge line.
void print_budget(sink& out, const water_budget& budget);

// How the heads of a budget were solved: by the sweeps, or exactly by the
// sparse Cholesky factorisation or by one of the transforms along the rows
// (with a tridiagonal solve per mode) of a section whose conductivities
// depend on depth only.
enum class solve_method {
    sweeps,
    cholesky,
    cosine_transform,
    sine_transform,
    quarter_wave_cosine_transform,
    quarter_wave_sine_transform,
};

// How the heads of a budget were solved and how near they are to the exact
// solution of the section's equations.
struct solve_summary {
    solve_method method;
    int sweeps;               // the sweeps run; 0 for a direct solve
    int refinements;          // a direct solve's steps of refinement
    double contraction;       // the sweeps' contraction at the end
    bool at_rounding;         // the sweeps gone as far as doubles go
    double relative_residual; // the equations' residual against their terms
    double flow_error;        // the most the flows through the boundaries may be off, together
    double flow;              // the flow through the section
};

// The budget of any other section, which names its units and its
// boundaries, and after its balance how the heads were solved.
void print_budget(sink& out, const section& s, const water_budget& budget, const solve_summary& summary);

// The flow field for plotting, for a picture to draw without computing: a
// header of comment lines, each '#', a name and its values (the shape of the
// section's grid with its refinement, spacings and conductivities, the
// budget's recharge and discharge, the sign of the top's leftmost measurable
// flow, every hinge line and every stretch that hides one, at their x), the
// last naming the columns of the points; then the heads and cell-centre
// fluxes on the grid that reaches the closed faces (the top, the solved rows
// and the base; the left side, the cells and the right side), and the stream
// function on the cell corners under a row at the top. Shortest round-trip
// digits; NaN where a point does not carry a field. Blank lines end each row
// of points and two end the heads, as gnuplot reads a grid.
void print_field(sink& out, const flow_field& field, const water_budget& budget, int refine);

// The heads of rows 0..n, columns 1..columns, one line per row, shortest
// round-trip digits between single blanks: a bare matrix. A top of
// recharge has no heads: its row is NaN.
void print_heads(sink& out, const section& s, const section_view& h);

} // namespace aquifer2d
