// A cross-section of any size, as every solver and every output sees it: its
// shape, its spacings and the conductance of each face, with its heads in one
// kind of view. The fixed problem is one section among them.
//
// The section keeps the fixed problem's geometry in units of its columns:
// the closed sides at x = 0.5 and columns + 0.5, the closed base at depth
// rows + 0.5, the prescribed top at depth 0. Refining divides every cell
// into R x R, so the spacing is dx = dy = 1 / R; R odd keeps a row of cell
// centres at depth 0 for the prescribed heads.
#pragma once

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

// Every parameter is the fixed problem's.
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

// The heads of a section: rows 0 (the prescribed top) to solved_rows + 1
// (the ghost row under the base), columns 0 to columns + 1 (the ghost
// columns), each row `stride` doubles after the one above. A view owns
// nothing; the solvers write through it, the flow and the output read.
struct section_view {
    int solved_rows;
    int columns;
    std::ptrdiff_t stride;
    double* cells;

    double* row(int i) const { return cells + i * stride; }
    double at(int i, int j) const { return row(i)[j]; }
};

// A section: its shape, spacings and, face by face, the conductance that
// connects two cells, or a cell and a boundary: the flow per unit width of
// section that a unit difference of head drives across the face. Both kinds
// of face are laid out as the cells are, `columns + 2` a row:
//
//   along(i, j)   the face right of cell (i, j), rows 0 .. solved_rows and j
//                 = 0 .. columns, where 0 and columns are the closed sides;
//   across(i, j)  the face under cell (i, j), rows 0 .. solved_rows and j = 1
//                 .. columns, where row 0's face takes the prescribed top's
//                 water to the aquifer and row solved_rows's is the closed
//                 base.
//
// A closed face carries the conductance of its edge cell to the cell's mirror
// image across it, which the ghost cells hold: the sweep reads it like any
// other face and the mirror makes its flow zero; the direct solver and the
// flows leave it out.
struct section {
    int solved_rows;
    int columns;
    double dx;
    double dy;
    double kx; // the conductivities posed, which the budget names
    double ky;
    std::vector<double> along_faces;
    std::vector<double> across_faces;
    std::vector<double> top; // the prescribed heads, by column 1 .. columns (the ends unused)

    // The centre of column j and the depth of row i, for a cell or a corner.
    double x(double j) const { return 0.5 + (j - 0.5) * dx; }
    double depth(double i) const { return i * dy; }

    std::size_t face(int i, int j) const
    {
        return static_cast<std::size_t>(i) * (static_cast<std::size_t>(columns) + 2) +
               static_cast<std::size_t>(j);
    }
    double along(int i, int j) const { return along_faces[face(i, j)]; }
    double across(int i, int j) const { return across_faces[face(i, j)]; }
};

// The section the parameters pose.
section make_section(const section_parameters& p);

// The fixed problem's section, made once.
const section& fixed_section();

// How the sweeps go: the relaxation factor and the stop below a sweep's sum
// of corrections.
struct sweep_settings {
    double omega;
    double tolerance;
};

// A section and the storage of its heads: all zeros but for the prescribed
// top, which the first sweep or the direct solve writes.
struct section_grid : section {
    sweep_settings sweeps;
    std::vector<double> cells; // (solved_rows + 2) x (columns + 2)

    double* row(int i) { return cells.data() + face(i, 0); }
};

section_grid make_section_grid(const section_parameters& p);

// The views of a section's heads and of the fixed problem's.
section_view view_of(section_grid& g);
section_view view_of(const section_grid& g);
section_view view_of(head_grid& h);

} // namespace aquifer2d
