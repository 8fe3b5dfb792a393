// Where the water of a solved section goes and how long it takes: particles
// tracked through the cells by Pollock's semi-analytic method, on the face
// flows of the budget and the stream function, so that a path runs along a
// contour of the stream function.
//
// In each solved cell the velocity along x is linear in x between the flows
// through the cell's left and right faces, each over the face's height and
// the porosity, and independent of depth; the velocity down is linear in
// depth between the flows through its top and bottom faces, each over the
// face's width. A cell that balances makes that field free of divergence,
// its stream function bilinear and equal to the section's at the corners.
// The exit from a cell, its face, point and time, follows in closed form.
//
// The tracked cells are the solved rows 1..n: row 0 is the prescribed top
// (or holds nothing under recharge), and water enters and leaves the solved
// cells through the top face: at depth dy / 2 under the prescribed top row,
// and under a refined top of recharge lower by the rows the section keeps
// above it, at the unrefined cell's half height.
#pragma once

#include "flow/section.hpp"

#include <vector>

namespace aquifer2d {

// The flows through the faces of the solved cells, per unit width of
// section, face_flow_x and face_flow_z of the budget taken once:
//
//   along(i, j)   right of cell (i, j), i = 1..n, j = 0..columns, positive to
//                 the right; j = 0 and columns are the sides;
//   across(i, j)  under cell (i, j), i = 0..n, j = 1..columns, positive down;
//                 i = 0 is the top face, n the base.
struct face_flows {
    int rows;    // the solved rows, n
    int columns; // the columns
    double dx;
    double dy;
    double left_side; // the x of the left side
    int rows_above;   // the section's, which places row i at its depth
    std::vector<double> along_flows;
    std::vector<double> across_flows;

    double along(int i, int j) const
    {
        return along_flows[static_cast<std::size_t>(i - 1) * (static_cast<std::size_t>(columns) + 1) +
                           static_cast<std::size_t>(j)];
    }
    double across(int i, int j) const
    {
        return across_flows[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) +
                            static_cast<std::size_t>(j - 1)];
    }

    // The depth of row i, a cell's centre, or a face at i +- 0.5, as the
    // section places it.
    double depth(double i) const { return row_depth(i, rows_above, dy); }
};

face_flows compute_face_flows(const section& s, const section_view& h);

// A point of the solved cells: its cell, and where it lies in the cell as
// fractions of the cell's width from its left face and of its height from
// its top face, each 0..1, so that a point on a face lies on it exactly.
struct cell_point {
    int row;
    int column;
    double fx;
    double fz;
};

inline double x_of(const face_flows& f, const cell_point& p)
{
    return f.left_side + (p.column - 1 + p.fx) * f.dx;
}

inline double depth_of(const face_flows& f, const cell_point& p)
{
    return f.depth(p.row - 0.5 + p.fz);
}

// A face of the section's boundary: where water enters or leaves. `none`
// ends a path in a cell it cannot leave, a stagnation point.
enum class section_face { top, left, right, base, none };

// The flow that enters the section, through the top faces of the columns
// where it flows down and the faces of side and base heads where it flows
// in: every positive flow into the solved cells.
double inflow_of(const face_flows& f);

// Whether the solved flows can be timed in doubles: water moving at the
// least flow they measure, the rounding of the largest, at a speed that is
// a normal double and in a time across the section that a double holds.
// Slower, the times would overflow, or their arithmetic lose its precision
// and give no number at all.
bool times_within_doubles(const face_flows& f, double porosity);

// K particles where water enters, spaced by equal flow: particle k (1..K)
// where the inflow, counted along the inflow faces, reaches (k - 1/2) / K of
// the total, each face's flow spread evenly over it. The faces in order: the
// top from left to right, the left side from the top down, the right side
// from the top down, the base from left to right. None where nothing enters.
struct release_point {
    cell_point at;
    section_face face;
};

std::vector<release_point> release_points(const face_flows& f, int count);

// Along one direction of a cell, a coordinate f (0..1) moving at u0 on the
// face at 0 and u1 on the face at 1, linearly between: when it reaches a
// face, and which, -1 (that at 0) or 1; side 0 and an infinite time where it
// reaches neither, moving towards a face it cannot cross or standing still.
// The time is (distance / speed here) log1p(r) / r, r the relative change of
// the speed on the way: where the speeds differ by little or nothing, as
// near as the speed itself.
struct face_exit {
    double time;
    int side;
};

face_exit exit_of_cell(double f, double u0, double u1);

// Where that coordinate is after a time t: f + u t expm1(a t) / (a t), u its
// speed at f and a = u1 - u0, the uniform motion where a t is nought.
double moved_in_cell(double f, double u0, double u1, double t);

// A point a path passes: where it crosses a face, its x and depth, and the
// time since the start.
struct path_point {
    double x;
    double depth;
    double time;
};

enum class tracking { forward, backward };

// Where a path ended: the point, the face of the section it left through
// (none at a stagnation point: the cell it entered last has no exit for it),
// the time it took, and how many faces it crossed after the start.
struct path_end {
    cell_point at;
    section_face face;
    double time;
    int crossings;
};

// Tracks a particle from `start`, forward with the flow or backward against
// it, the velocity the Darcy flux over `porosity`, until it leaves the
// section or comes to a cell it cannot leave. A path crosses a face only
// where the flow through it runs its way, from a cell of higher head to one
// of lower (backward, lower to higher), so it never enters a cell twice.
// With `points`, they are replaced by the start, every face crossing and the
// exit.
path_end track_path(const face_flows& f, double porosity, cell_point start, tracking direction,
                    std::vector<path_point>* points = nullptr);

// The age of the water at each solved cell's centre: the time since it
// entered the section, tracked backward from the centre; infinite where the
// backward path ends at a stagnation point. Row by row from row 1, columns
// left to right.
std::vector<double> cell_ages(const face_flows& f, double porosity);

// The area of the solved cells through which water flows, those with a
// face of nonzero flow: what the section's water sweeps.
double swept_area(const face_flows& f);

// The travel times of the water through the section, weighted by flow, as K
// particles of equal flow give it: over the particles that leave (the
// others stagnate), the mean, and the times below which 10 %, 50 % and 90 %
// of that flow leaves, the sorted times taken at (k - 1/2) / K and linearly
// between; and beside the mean what a steady flow makes it, the porosity
// times the swept area over the flow through the section.
struct travel_time_distribution {
    int particles;
    int stagnated;
    double flow;
    double area;
    double mean;
    double identity; // porosity area / flow
    double median;
    double quantile_10;
    double quantile_90;
};

// The flow-weighted quantile p (0..1) of times sorted ascending.
double flow_quantile(const std::vector<double>& sorted, double p);

// From the time of each particle, in release order, infinite for one that
// stagnated.
travel_time_distribution distribution_of(const std::vector<double>& times, double flow, double area,
                                         double porosity);

} // namespace aquifer2d
