// A cross-section of any size, as every solver and every output sees it: its
// shape, its spacings, its boundaries and the conductance of each face, with
// its heads in one kind of view. The fixed problem is one section among them.
//
// The section keeps the fixed problem's geometry, scaled by the user's cell:
// the sides at x = dx / 2 and (columns + 0.5) dx, the base at depth (rows +
// 0.5) dz, the top row's centres at depth 0, and a top of recharge at depth
// dz / 2, the face under them. Refining divides every cell into R x R, of dx
// / R by dz / R; R odd keeps a row of cell centres at depth 0 for the
// prescribed heads and a face at dz / 2 for the recharge.
#pragma once

#include "flow/grid.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace aquifer2d {

// A block of cells that takes conductivities of its own: those whose centre
// lies at left <= x < right and top <= depth < bottom. A layer spans the
// whole length.
struct conductivity_zone {
    double left;
    double right;
    double top;
    double bottom;
    double kx;
    double kz;

    bool operator==(const conductivity_zone&) const = default;
};

// A point of a measured water table: its x and its head.
struct table_point {
    double x;
    double head;

    bool operator==(const table_point&) const = default;
};

// What the user poses; the defaults are the fixed problem. Lengths are in
// the user's unit: dx and dz are the width and height of an unrefined cell,
// x runs from the left side at dx / 2, so that unrefined column j is centred
// at x = j dx, and depth from the top row's centre down, the base at (rows +
// 0.5) dz.
struct section_parameters {
    double kx = aquifer2d::kx;
    double ky = aquifer2d::ky;
    int columns = last_column;
    int rows = last_row;
    int refine = 1;
    double dx = aquifer2d::dx;
    double dz = aquifer2d::dy;
    double top_step = aquifer2d::top_step;
    double relief = 0.0; // amplitude of a sinusoidal water table on the linear rise
    double wavelength = 100.0;
    // A measured water table, x increasing, in place of the rise and the
    // relief when it has points.
    std::vector<table_point> water_table;
    // By unrefined cell, the top row first, each row's columns left to
    // right: conductivities in place of kx and ky when they are given.
    std::vector<double> cell_kx;
    std::vector<double> cell_kz;
    // Applied in order over the above, a later zone over an earlier one.
    std::vector<conductivity_zone> zones;
    // A head on a side or the base; without one, the face is closed.
    std::optional<double> left_head;
    std::optional<double> right_head;
    std::optional<double> base_head;
    // A flux entering the top face per unit length, in place of the
    // prescribed top heads.
    std::optional<double> recharge;
    double omega = aquifer2d::omega;
    double tolerance = aquifer2d::tolerance;

    // Every field, so that a parameter added later takes part unasked.
    bool operator==(const section_parameters&) const = default;
};

// The parameters pose the fixed problem's section, face for face and head
// for head, with its sweeps: one layer of its own conductivities poses it
// too.
bool is_fixed_problem(const section_parameters& p);

// The grid the parameters make: R columns, the spacing, and the solved rows
// below the top, (rows + 0.5) R - 0.5 of them under prescribed heads, rows R
// under recharge, whose face stays at depth dz / 2. 64-bit, so that a section too
// large for the machine can be measured before anything is allocated.
std::int64_t grid_columns_of(const section_parameters& p);
std::int64_t solved_rows_of(const section_parameters& p);

// The prescribed head at the top of column j (1 ..) of cells dx wide: (x -
// x1) top_step + relief sin(2 pi (x - x1) / wavelength), x the column's
// centre and x1 = p.dx the first unrefined column's, or the measured water
// table there. For the fixed problem x - x1 is the integer j - 1 exactly, and
// the relief adds a zero.
double prescribed_top_head(const section_parameters& p, int j, double width);

// Its linear rise alone, (x - x1) top_step: the whole head where the relief
// is zero.
inline double rising_top_head(const section_parameters& p, int j, double width)
{
    return ((j - 0.5) * width - 0.5 * p.dx) * p.top_step;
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

// What lies beyond a side or the base: a closed face, or a prescribed head.
struct boundary {
    bool prescribed;
    double head;
};

// The depth of row i of cells `height` high, a cell's centre or at i +- 0.5
// a face, under rows_above refined rows above the solved ones: the one rule
// the section, its flow field and its flow paths all place rows by.
inline double row_depth(double i, int rows_above, double height)
{
    return (i + rows_above) * height;
}

// A section: its shape, spacings, boundaries and, face by face, the
// conductance that connects two cells, or a cell and a boundary: the flow
// per unit width of section that a unit difference of head drives across
// the face. Both kinds of face are laid out as the cells are, `columns + 2`
// a row:
//
//   along(i, j)   the face right of cell (i, j), rows 0 .. solved_rows and j
//                 = 0 .. columns, where 0 and columns are the sides;
//   across(i, j)  the face under cell (i, j), rows 0 .. solved_rows and j = 1
//                 .. columns, where row 0's face takes the top's water to the
//                 aquifer and row solved_rows's is the base.
//
// Between two cells a face conducts as the harmonic mean of their
// conductivities; towards a prescribed head on a side or the base, half a
// cell conducts, twice the cell's own. A closed face carries the conductance
// of its edge cell to the cell's mirror image across it, which the ghost
// cells hold: the sweep reads it like any other face and the mirror makes
// its flow zero; the direct solver and the flows leave it out. A top of
// recharge is a flux, not a head: its faces conduct nothing, and each cell
// under it receives `top_inflow`.
struct section {
    int solved_rows;
    int columns;
    double dx;
    double dy;
    double left_side; // the x of the left side
    // The refined rows above the top face that a top of recharge leaves out,
    // (R - 1) / 2 of them, so that its face stays at depth dz / 2, the top
    // face of the unrefined first row, at every refinement; 0 under heads.
    int rows_above;
    double kx;    // the conductivities posed, which the budget names,
    double ky;    // or those of every cell where they are all the same
    bool uniform; // every cell of kx and ky
    // Each cell's own conductivities, rows 0 .. solved_rows laid out as the
    // faces, where they are not all kx and ky: what the faces were made of,
    // and where they change. Empty in a uniform section.
    std::vector<double> cell_kx;
    std::vector<double> cell_kz;
    std::vector<double> along_faces;
    std::vector<double> across_faces;
    std::vector<double> top; // the prescribed heads, by column 1 .. columns (the ends unused)
    bool recharged;          // a top of recharge rather than of heads
    double recharge;         // its flux per unit length
    double top_inflow;       // and the flow it brings each cell, recharge dx
    boundary left;
    boundary right;
    boundary base;

    // The centre of column j and the depth of row i, for a cell or a corner.
    double x(double j) const { return left_side + (j - 0.5) * dx; }
    double depth(double i) const { return row_depth(i, rows_above, dy); }

    std::size_t face(int i, int j) const
    {
        return static_cast<std::size_t>(i) * (static_cast<std::size_t>(columns) + 2) +
               static_cast<std::size_t>(j);
    }
    double along(int i, int j) const { return along_faces[face(i, j)]; }
    double across(int i, int j) const { return across_faces[face(i, j)]; }

    // The prescribed head a solved cell sees across the face to (i, j), a
    // point outside the solved cells (row 0 or solved_rows + 1, column 0 or
    // columns + 1), or nothing across a closed face or a top of recharge.
    std::optional<double> head_beyond(int i, int j) const
    {
        if (i == 0) {
            return recharged ? std::nullopt : std::optional(top[static_cast<std::size_t>(j)]);
        }
        const boundary& b = j == 0 ? left : j == columns + 1 ? right : base;
        return b.prescribed ? std::optional(b.head) : std::nullopt;
    }
};

// Calls f(i, j, conductance, head) for each face between a solved cell (i,
// j) and a head prescribed on a side or the base: left, right, then base.
template <class F>
void for_each_head_face(const section& s, F f)
{
    for (int i = 1; i <= s.solved_rows; ++i) {
        if (s.left.prescribed) {
            f(i, 1, s.along(i, 0), s.left.head);
        }
        if (s.right.prescribed) {
            f(i, s.columns, s.along(i, s.columns), s.right.head);
        }
    }
    for (int j = 1; j <= s.columns && s.base.prescribed; ++j) {
        f(s.solved_rows, j, s.across(s.solved_rows, j), s.base.head);
    }
}

// A straight piece of the boundary between cells of different
// conductivities, from (x0, depth0) to (x1, depth1): the outline of the
// layers and lenses, each piece as long as it runs on along one grid line.
struct interface_piece {
    double x0;
    double depth0;
    double x1;
    double depth1;
};

std::vector<interface_piece> conductivity_interfaces(const section& s);

// Whether two sections are the same, bit for bit in every number.
bool same_section(const section& a, const section& b);

// Whether nothing flows through the section's solution: no recharge, and
// every prescribed head the same, which the solution then holds everywhere.
bool flows_nothing(const section& s);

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
