// The flow of water that a grid of heads implies, by Darcy's law on the
// faces between cells: the water budget of the section and the flow field
// with its stream function.
//
// Geometry, as the section places it: column j is centred at x = left_side
// + (j - 0.5) dx and row i at depth i dy, so the sides are the faces at x =
// left_side and left_side + columns dx and the base is the face at depth (n
// + 0.5) dy under the last solved row n; the top row lies at depth 0, and the
// water it exchanges with the aquifer crosses the face at depth 0.5 dy. For
// the fixed problem (dx = dy = 1) column j lies at x = j, the sides at 0.5
// and 100.5, the base at 9.5. Flows are per unit width of section.
//
// Every quantity is taken from the heads of rows 0..n, columns 1..columns
// alone, with the mirrors of closed faces built from the grid's own edge
// cells (the stored ghost cells lag one sweep behind and would make the
// closed faces leak) and the heads prescribed on the others.
#pragma once

#include "flow/section.hpp"

#include <vector>

namespace aquifer2d {

// The flow through the face right of cell (i, j), per unit width of section,
// positive to the right: the face's conductance times h[i][j] - h[i][j+1].
// Zero through a closed side (j = 0 or columns).
double face_flow_x(const section& s, const section_view& h, int i, int j);

// The flow through the face under cell (i, j), positive downward. Zero
// through a closed base (i = n); through a top of recharge (i = 0) the
// recharge's flow.
double face_flow_z(const section& s, const section_view& h, int i, int j);

// Specific discharge (Darcy flux) through those faces: the flow over the
// face's length, dy for a face along a row's end, dx for one under a cell.
// For uniform cells, kx (h[i][j] - h[i][j+1]) / dx and ky (h[i][j] -
// h[i+1][j]) / dy.
double face_flux_x(const section& s, const section_view& h, int i, int j);
double face_flux_z(const section& s, const section_view& h, int i, int j);

struct water_budget {
    // The section it describes: conductivities, spacing and the x of its
    // left side.
    double kx;
    double ky;
    double dx;
    double dy;
    double left_side;
    double top_face_depth; // where the top's flows cross
    // Flow through the top face of each column 1..columns (element 0 unused),
    // positive downward (into the aquifer).
    std::vector<double> top;
    bool flux_top;    // a top of recharge, whose flows are posed: no hinge lines
    double recharge;  // the sum of the top's positive flows
    double discharge; // the magnitude of the sum of its negative ones
    // What enters and what leaves through a side or the base, face by face:
    // both zero through a closed one.
    struct boundary_flow {
        double in;
        double out;
    };
    boundary_flow left;
    boundary_flow right;
    boundary_flow base;
    double inflow;              // recharge and what comes in through the sides and base
    double outflow;             // discharge and what leaves through the sides and base
    double imbalance;           // inflow - outflow
    double percent_discrepancy; // 100 imbalance / ((inflow + outflow) / 2)
    // By column, as `top`: the most each flow may be off by, from the
    // solution's error. A flow no larger than that is not measurable.
    std::vector<double> top_error;
    // Every hinge line, left to right, between two neighbouring columns
    // whose flows are measurable and of opposite signs: where the linear
    // interpolation between their centres is zero, in columns (50.5 lies
    // halfway between columns 50 and 51).
    std::vector<double> hinges;
    // Every stretch of columns whose flows are not measurable between two
    // measurable ones of opposite signs, left to right: a hinge line lies
    // somewhere in it, but no flow shows where.
    struct stretch {
        int first;
        int last;
    };
    std::vector<stretch> hinge_stretches;
    int measurable_columns; // those whose flow is larger than its error
    int leftmost_sign;      // that of the leftmost measurable flow, as leftmost_top_flow_sign
};

// The budget of heads whose error, by column of the top, is `top_error`
// (element 0 unused), or without it no more than the heads' own rounding.
water_budget compute_budget(const section& s, const section_view& h, const std::vector<double>& top_error);
water_budget compute_budget(const section& s, const section_view& h);

// The stream function continued from the top face up to the top, depth 0,
// at x = 0.5 + j dx for j = 0..columns, from its first two rows of corners
// `stream` (as compute_stream_function writes them): linearly in depth, the
// half row between the top and the top face taken to carry the horizontal
// flow of the first solved row. It stays zero on the left side, so that a
// flow line can be drawn up to the top in the direction it runs there.
void continue_stream_function_to_top(const section_view& h, const double* stream, double* top);

// The head at a point of the grid that reaches the faces: rows 0..n + 1 and
// columns 0..columns + 1, where row n + 1 lies on the base (depth (n + 0.5)
// dy) and columns 0 and columns + 1 on the sides rather than at the ghost
// cells' centres. No flow through a face makes its head that of the edge
// cell beside it, the mean of the cell and its mirror image; a face of
// prescribed head has that head; the stored ghost cells are not read. A top
// of recharge has no head: NaN.
double head_reaching_faces(const section& s, const section_view& h, int i, int j);

// The sign of the leftmost measurable flow through the top: 1 into the
// aquifer, -1 out of it, 0 when no column's flow is measurable. Left to right
// from there, the top's flow changes sign at each hinge line and at each
// stretch that hides one, and nowhere else.
int leftmost_top_flow_sign(const water_budget& budget);

// Specific discharge at the centre of cell (i, j), rows 0..n: the mean of
// the fluxes through its two faces in each direction. The top row has only
// the face under it, whose flux stands for its vertical one; a top of
// recharge has that flux alone.
struct cell_flux {
    double x; // positive to the right
    double z; // positive downward
};

cell_flux cell_centre_flux(const section& s, const section_view& h, int i, int j);

// The stream function on the corners of the cells: stream[i (columns + 1) +
// j] at x = 0.5 + j dx and depth (i + 0.5) dy, for i = 0..n and j =
// 0..columns. Along each row of corners it adds up the downward flows through
// the faces from the left side on, and down the left side it takes off what
// enters through it, so the flow between two corners is the difference of
// their values: it is exactly zero along a closed left side and a closed
// base, equals the running sum of the top's flows along the top face, and
// along a closed right side is what the cells below the corner have failed
// to balance. Its contours are the flow lines of the discrete solution.
void compute_stream_function(const section& s, const section_view& h, double* stream);

// The flow field for plotting, all a picture draws without computing: the
// heads on the grid that reaches the closed faces and the cell-centre
// fluxes there (not a number on the faces), rows 0..n + 1 by columns
// 0..columns + 1; the stream function on a row at the top (depth 0) and on
// the corners' rows 0..n, each of columns + 1 points.
struct flow_field {
    int solved_rows;
    int columns;
    double dx;
    double dy;
    double left_side;
    int rows_above;
    double kx;
    double ky;
    std::vector<double> head;    // point (i, j) at i (columns + 2) + j
    std::vector<cell_flux> flux; // likewise
    std::vector<double> stream;  // the top, then corner row i at (i + 1) (columns + 1)
    // The section's boundaries and the outline of its layers and lenses.
    boundary left;
    boundary right;
    boundary base;
    bool recharged;
    double recharge;
    std::vector<interface_piece> interfaces;

    // The centre of column j and the depth of row i, for a cell or a corner.
    double x(double j) const { return left_side + (j - 0.5) * dx; }
    double depth(double i) const { return row_depth(i, rows_above, dy); }
};

flow_field compute_field(const section& s, const section_view& h);

} // namespace aquifer2d
