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

// How the heads of a budget were solved and how near they are to the exact
// solution of the section's equations.
struct solve_summary {
    int sweeps;               // the sweeps run; 0 for the direct solve
    int refinements;          // the direct solve's steps of refinement
    double contraction;       // the sweeps' contraction at the end
    bool at_rounding;         // the sweeps gone as far as doubles go
    double relative_residual; // the equations' residual against their terms
    double flow_error;        // the most the flow through the top may be off
    double flow;              // the flow through the section
};

// The budget, and after its balance how the heads were solved: for every
// section but aquifer2d's own, whose budget is the one above.
void print_budget(sink& out, const water_budget& budget, const solve_summary& summary);

// One line per cell of rows 0..n with its head and Darcy flux, then one line
// per cell corner with the stream function, under a header line naming the
// columns; shortest round-trip digits. Blank lines end each row of points and
// two end the cells, as gnuplot reads a grid.
void print_field(sink& out, const flow_field& field);

// The heads of rows 0..n, columns 1..columns, one line per row, shortest
// round-trip digits between single blanks: a bare matrix.
void print_heads(sink& out, const section_view& h);

} // namespace aquifer2d
