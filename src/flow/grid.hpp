// The problem: a vertical cross-section of an anisotropic aquifer, 9 rows of
// unknown heads under a row of prescribed heads, closed on both sides and at
// the base. Everything here is a constant of the program except the grid.
#pragma once

namespace aquifer2d {

// The grid is 11 rows by 102 columns, stored row by row. Row 0 holds the
// prescribed heads of the top, rows 1..9 the unknown heads, row 10 is a ghost
// copy of row 9 (no flow through the base); columns 0 and 101 are ghost copies
// of columns 1 and 100 (no flow through the sides). The four corners are never
// touched.
inline constexpr int grid_rows = 11;
inline constexpr int grid_columns = 102;
inline constexpr int top_row = 0;
inline constexpr int first_row = 1;
inline constexpr int last_row = 9;
inline constexpr int bottom_row = 10;
inline constexpr int first_column = 1;
inline constexpr int last_column = 100;

// Conductivities, spacings, the rise of the prescribed head from one column
// to the next, the over-relaxation factor and the stopping threshold on the
// sum of one sweep's corrections.
inline constexpr double kx = 100.0;
inline constexpr double ky = 1.0;
inline constexpr double dx = 1.0;
inline constexpr double dy = 1.0;
inline constexpr double top_step = 0.0101;
inline constexpr double omega = 1.8;
inline constexpr double tolerance = 0.0001;

// Neighbour weights of the five-point stencil: conduction along a row is 100
// times conduction across rows, so every update divides by 2 ax + 2 ay = 202.
inline constexpr double ax = kx / (dx * dx);
inline constexpr double ay = ky / (dy * dy);

// A grid of heads, row by row.
using head_grid = double[grid_rows][grid_columns];

// The heads, all zero at start-up; only the solver writes them.
extern head_grid head;

// Prescribed head of the top row, by column 1..100 (element 0 and 101 unused).
extern double top_head[grid_columns];

// Fills top_head. The grid itself is left alone: the top row receives its
// values inside the first sweep.
void init_problem();

} // namespace aquifer2d
