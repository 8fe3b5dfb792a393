// A cross-section of any size: the fixed problem's physics over the grid a
// user poses. The section keeps the fixed problem's geometry in units of its
// columns: the closed sides at x = 0.5 and columns + 0.5, the closed base at
// depth rows + 0.5, the prescribed top at depth 0. Refining divides every
// cell into R x R, so the spacing is dx = dy = 1 / R; R odd keeps a row of
// cell centres at depth 0 for the prescribed heads.
#pragma once

#include "flow/cell_update.hpp"
#include "flow/grid.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace aquifer2d {

// What the user poses; the defaults are the fixed problem.
struct section_parameters {
    double kx = aquifer2d::kx;
    double ky = aquifer2d::ky;
    int columns = last_column;
    int rows = last_row;
    int refine = 1;
    double top_step = aquifer2d::top_step;
    double relief = 0.0; // amplitude of a sinusoidal water table on the linear rise
    double wavelength = 100.0;
    double omega = aquifer2d::omega;
    double tolerance = aquifer2d::tolerance;

    // Every field, so that a parameter added later takes part unasked.
    bool operator==(const section_parameters&) const = default;
};

// Every parameter equals the fixed problem's.
bool is_fixed_problem(const section_parameters& p);

// The grid the parameters make: R columns, the spacing, and the solved rows
// below the top, (rows + 0.5) R - 0.5 of them. 64-bit, so that a section too
// large for the machine can be measured before anything is allocated.
std::int64_t grid_columns_of(const section_parameters& p);
std::int64_t solved_rows_of(const section_parameters& p);
double spacing_of(const section_parameters& p);

// The prescribed head at the top of column j (1 ..) for a spacing:
// (x - 1) top_step + relief sin(2 pi (x - 1) / wavelength), x = 0.5 + (j -
// 0.5) dx the column's centre. For the fixed problem x - 1 is the integer j -
// 1 exactly, and the relief adds a zero.
double prescribed_top_head(const section_parameters& p, int j, double spacing);

// Its linear rise alone, (x - 1) top_step: the whole head where the relief
// is zero.
inline double rising_top_head(const section_parameters& p, int j, double spacing)
{
    return ((j - 0.5) * spacing - 0.5) * p.top_step;
}

// A section's shape, with what Darcy's law needs: its solved rows and
// columns, its conductivities and spacings.
struct section_shape {
    int solved_rows;
    int columns;
    double kx;
    double ky;
    double dx;
    double dy;

    // The centre of column j and the depth of row i.
    double x(double j) const { return 0.5 + (j - 0.5) * dx; }
    double depth(double i) const { return i * dy; }
};

// The heads of a section, read-only: rows 0 (the prescribed top) to
// solved_rows + 1 (the ghost row under the base), columns 0 to columns + 1
// (the ghost columns), row by row.
struct section_view : section_shape {
    const double* cells;

    double at(int i, int j) const { return cells[static_cast<std::ptrdiff_t>(i) * (columns + 2) + j]; }
};

// The fixed problem's grid as a section.
section_view view_of(const head_grid& h);

// A section's grid of run-time size, all zeros but for its prescribed top.
struct section_grid : section_shape {
    section_weights weights;
    double tolerance;
    std::vector<double> cells; // (solved_rows + 2) x (columns + 2)
    std::vector<double> top;   // by column, 1 .. columns

    double* row(int i) { return cells.data() + static_cast<std::ptrdiff_t>(i) * (columns + 2); }
};

section_grid make_section_grid(const section_parameters& p);
section_view view_of(const section_grid& g);

} // namespace aquifer2d
