// How far the fixed problem's converged heads are from the solutions they
// approximate, computed once for the tests that check the figures and the
// report that prints them (docs/accuracy.md). The sweeps stop when one
// sweep's corrections sum below the tolerance, not when the heads are exact:
// the same equations, solved directly by a sparse LU factorisation, tell how
// much is left (the iteration error). The equations themselves approximate
// the continuous flow problem, whose series solution tells how far the grid
// is from the physics (the discretisation error).
#pragma once

#include "flow/darcy_flow.hpp"
#include "flow/grid.hpp"
#include "flow/section.hpp"
#include "support/direct_solution.hpp"

#include <Eigen/Core>
#include <vector>

namespace aquifer2d::testing {

// The literal sweeps of the fixed problem from its start-up grid to the
// stop, and the direct solution of the same equations.
struct converged_study {
    std::vector<double> sums;             // every sweep's sum of corrections, the last below the tolerance
    double contraction = 0.0;             // the last sum over the one before
    double last_largest_correction = 0.0; // the most a cell moved in the last sweep
    head_grid swept{};                    // the heads the sweeps leave
    // The heads as they pass a three times looser tolerance, some 500
    // sweeps early: the grid a wrong stopping rule would leave.
    head_grid looser{};
    Eigen::VectorXd exact; // the direct solution, in the order of unknown(i, j)
    head_grid direct{};    // the same as a grid (direct_grid)

    // Once the corrections shrink by a steady factor r per sweep, what the
    // sweeps would still change adds up to the last change times r / (1 -
    // r): for one cell, from its last correction; for all of them together,
    // from the last sum, which the stopping rule keeps below the tolerance.
    // An estimate for a geometric tail, not a bound.
    double tail(double last) const { return last * contraction / (1.0 - contraction); }
};

// Runs the literal sweeps on the fixed problem's grid (`head`), reset to its
// start-up state, for fewer than `most_sweeps` sweeps, and solves directly.
// Whether the sweeps stopped is converged(sums.back()); an empty `exact` is a
// failed factorisation.
void run_study(converged_study& study, int most_sweeps = 5000);

// The differences over the 900 solved cells between a grid and the direct
// solution: the largest and its cell, their sum and root mean square.
struct iteration_error {
    double largest;
    int largest_i;
    int largest_j;
    double sum;
    double rms;
};
iteration_error difference_to(const head_grid& h, const Eigen::VectorXd& exact);

// The cells whose heads and exact heads round to different thousandths.
int third_decimal_differs(const head_grid& h, const Eigen::VectorXd& exact);

// The error the sweeps leave, swept minus exact, at the cell (i, j).
double error_at(const head_grid& swept, const head_grid& exact, int i, int j);

// The rate of the slowest mode, as the convergence picture fits it: the
// least-squares line through the logarithms of the sums of the late half of
// the run, sweeps n / 2 to n.
double fitted_rate(const std::vector<double>& sums);

// The swept heads' top flows against the exact ones: every column takes in
// more, by least to most; row 1's shortfall summed over its columns; the
// extra flow of the two columns beside the exact hinge, the rise of the
// exact flow between them, and the shift of the hinge that the one over
// the other makes.
struct top_flow_lag {
    water_budget swept;
    water_budget solved;
    double least;
    double most;
    double row_1_shortfall;
    double extra;
    double rise;
    double shift;
};
top_flow_lag lag_of(converged_study& study);

// The shape of what the stopping rule leaves. Split into its parts symmetric
// and antisymmetric about the middle of the section, each as the root of the
// sum of squares over the 900 cells; by row, its mean and that relative to
// row 9 against sin(pi i / 19) / sin(9 pi / 19), the largest departure from
// it; and the tilt of row 1, its left side over its right, against
// r^-49.5.
struct slowest_mode {
    double rate; // fitted_rate of the sums
    int fit_first;
    int fit_last;
    double symmetric;
    double antisymmetric;
    double row_mean[grid_rows];
    double relative[grid_rows];
    double sine[grid_rows];
    double largest_departure;
    double tilt;
    double expected_tilt;
};
slowest_mode slowest_mode_of(const converged_study& study);

// The budget sees the mode through row 1: the budgets of the swept heads, of
// the exact ones, and of the exact ones plus the symmetric or the
// antisymmetric part of the error alone; the sum of the 900 cells'
// residuals (in units of ay) and the swept heads' flow field.
struct imbalance_parts {
    water_budget swept;
    water_budget solved;
    water_budget with_symmetric;
    water_budget with_antisymmetric;
    double residuals;
    flow_field field;

    // The stream function at the corner (i, j), under the row at the top.
    double stream(int i, int j) const
    {
        return field.stream[static_cast<std::size_t>((i + 1) * (last_column + 1) + j)];
    }
};
imbalance_parts imbalance_parts_of(converged_study& study);

// The same sweeps with each row run from right to left, to the same stopping
// rule, from zero on a grid of their own, for at most `most_sweeps` sweeps;
// the tilt of row 1 mirrored, its right side over its left.
struct right_to_left_solve {
    int sweeps;
    bool converged;
    water_budget budget;
    double tilt;
};
right_to_left_solve sweep_right_to_left(const converged_study& study, int most_sweeps = 5000);

// The continuous problem as the grid places it: row 0 is the prescribed head
// at depth z = 0 and row i lies at depth i; the mirrors put the no-flow sides
// at x = 0.5 and x = 100.5 and the base at depth 9.5. With xi = x - x0 and
// L = x1 - x0, kx h_xx + ky h_zz = 0 with h(x, 0) = (x - 1) c and no flow
// through the other sides has the solution
//
//   h = c (L / 2 + x0 - 1) - sum over odd n of 4 c L / (n pi)^2 cos(n pi xi / L)
//                                       cosh(n pi s (D - z) / L) / cosh(n pi s D / L)
//
// with s = sqrt(kx / ky): the cosine series of the top's linear rise, each
// term decaying with depth as the anisotropy stretches it, and flat at the base.
inline constexpr double stretch = 10.0; // sqrt(kx / ky)

struct series_section {
    double x0 = 0.5;    // the left no-flow side
    double x1 = 100.5;  // the right one
    double depth = 9.5; // the base
    double stretch = testing::stretch;
};

double analytic_head(const series_section& at, double x, double z);

// The flow down through the depth z over the recharge half of the top: the
// integral of -ky dh/dz from the middle to the right side.
double analytic_recharge(const series_section& at, double z);

// The flow down through the depth z between the left side and x: the
// continuous stream function.
double analytic_downflow(const series_section& at, double x, double z);

// The flow through the depth z per unit length at x, the slope of the
// stream function by a central difference over 1e-3 either side.
double downflow_per_length(const series_section& at, double x, double z);

// Where psi(x, z) takes the value `target` between x = low and x = high, over
// which it runs monotonically, by bisection to 1e-5 of a column.
double where_downflow_is(const series_section& at, double z, double target, double low, double high);

// The heads of a grid against the series at the 900 cell centres: the
// largest difference and its cell, and the root mean square.
struct series_distance {
    double largest;
    double rms;
    int largest_i;
    int largest_j;
};
series_distance distance_to(const head_grid& h, const series_section& at);

// The cells whose heads print (as the table prints them, three decimals) a
// different third decimal from the rounding of the series.
int printed_apart_from_the_series(const head_grid& h);

// Where the swept heads differ from the series: the largest difference of
// each row, the largest in columns 10 to 91; the exact discrete solution's
// largest difference and root mean square; and at the base under the middle
// (9, 50), the exact discrete solution's difference and the swept heads'.
struct series_by_row {
    double largest[grid_rows];
    double away;
    double direct_largest;
    double direct_rms;
    double direct_at_the_middle_base;
    double swept_at_the_middle_base;
};
series_by_row series_by_row_of(const converged_study& study);

// The exact discrete solution's top flows against the series' flows through
// the same faces (x = j - 0.5 to j + 0.5 at depth 0.5), column by column: the
// series' flow, the relative difference, and that of their totals.
struct top_flow_against_the_series {
    water_budget solved;
    double series[grid_columns];
    double relative[grid_columns];
    double total;
};
top_flow_against_the_series top_flow_against_the_series_of(converged_study& study);

// The shallow current under the hinge: the series' flow through the top
// (depth 0) and through depth 0.5 over the recharge half, the least values
// of psi at both depths, and where along the top psi(x, 0) equals the latter.
struct shallow_current {
    double through_top;
    double through_face;
    double least_at_the_top;
    double least_at_the_face;
    double leaves_from;
    double enters_to;
};
shallow_current shallow_current_of(const series_section& at);

// The series' section under the rising top with a relief A sin(2 pi (x -
// 1) / wavelength) on it: the same series with the cosine coefficients of
// the whole top, a_n for n = 0, 1, ... so that the top is the sum of a_n
// cos(n pi (x - x0) / L), a_0 its mean. With A = 0 those of the rise alone:
// 4 c L / (n pi)^2 for odd n, negated.
double top_cosine_coefficient(const series_section& at, double relief, double wavelength, int n);

// The flow in through depth z under that top, through the water table
// itself at z = 0: the rises of the stream function psi(x, z) over the
// stretches of recharge, sampled every 0.1 of a column and through each
// extremum by a parabola. With A = 0, analytic_recharge(at, z).
double series_recharge(const series_section& at, double relief, double wavelength, double z);

// The same flow and the hinge lines through depth z, where it turns: the
// interior extrema of psi(x, z), each the vertex of its parabola.
struct series_top_flow {
    double recharge = 0.0;
    std::vector<double> hinges;
};
series_top_flow series_top_flow_of(const series_section& at, double relief, double wavelength, double z);

// The grid-refinement study: the default section with every cell divided
// into R x R, solved directly (no iteration error), compared with the series
// at the cell centres every grid shares, those of R = 1.
struct refinement_error {
    bool solved;      // the direct solver's own verdict
    int unknowns;     // the refined grid's solved cells
    double largest;   // over every shared centre
    double rms;       // over every shared centre
    double away;      // largest more than 10 unit columns from either side
    double at_corner; // at the centre (1, 1), beside the left corner
    double nearest;   // at the grid's own cell nearest that corner, which moves into it
    double recharge;  // the budget's, through the face under the prescribed row
};
refinement_error refinement_error_of(int refine);

// log(coarse / fine) / log(fine refinement / coarse refinement): the order at
// which an error falls between two grids.
double observed_order(double coarse, double fine, int coarse_refinement, int fine_refinement);

// A refinement study of any section, by what refined grids give at points
// that every one of them has. Refining keeps the geometry (the sides, the
// base, the top and the layers where the unrefined grid places them), and
// for R odd the unrefined grid's cell centres and faces are centres and
// faces of every refined grid: the centre of unrefined cell (i, j) is the
// fine cell (R i, R j - (R - 1) / 2), the face under it lies under the fine
// row R i + (R - 1) / 2, the face right of it right of the fine column R j.
enum class sampled_quantity {
    head,      // at the centre of unrefined cell (row, column)
    down_flux, // the specific discharge down through the face under it
    side_flux, // that to the right through the face right of it
};

struct fixed_point {
    sampled_quantity quantity;
    int row;    // of the unrefined grid
    int column; // likewise
};

// The quantity at the point on a grid refined R times.
double sample_at(const section& s, const section_view& h, int refine, const fixed_point& at);

// A section solved directly on a grid refined R times: the direct solver's
// verdict, the solved cells, the quantities at the points in their order,
// and the budget's recharge, the flow in through the top face, at depth dz
// / (2 R) under the prescribed row.
struct refined_solution {
    bool solved;
    int unknowns;
    std::vector<double> values;
    double recharge;
};
refined_solution refined_solution_of(section_parameters p, int refine,
                                     const std::vector<fixed_point>& points);

// The order p at which f approaches its limit as f_inf + C h^p, from its
// values on three grids refined R1 < R2 < R3 times (spacings 1 / R): the root
// of |f1 - f2| / |f2 - f3| = (R1^-p - R2^-p) / (R2^-p - R3^-p), which for a
// constant ratio r = R2 / R1 = R3 / R2 is log(|f1 - f2| / |f2 - f3|) / log(r).
// NaN where no order from 0.01 to 20 fits: differences of zero, or falling
// more slowly than any positive order allows.
double observed_order(double f1, double f2, double f3, int r1, int r2, int r3);

// The Richardson extrapolation of f at the order p from grids refined R2 and
// R3 times: f3 + (f3 - f2) / ((R3 / R2)^p - 1).
double extrapolated_limit(double f2, double f3, int r2, int r3, double order);

// The sections of the layered study and of the top face's study, as
// aquifer2d-flow poses them: the default section with a layer of conductivities
// ten times lower from depth 3.5 to 6.5, each side of it an interface at an
// unrefined face (--layer 3.5:6.5:10:0.1); and the hilly one, a sine of
// amplitude 0.2 and wavelength 20 on the rising top (--relief 0.2
// --wavelength 20).
section_parameters layered_section();
section_parameters hilly_section();

// The layered study's points, at x = 75 (the middle of the recharge half)
// but for the flow along the rows, through x = 50.5 under the hinge: beside
// the upper interface, the heads 0.5 above and below it and the flux down
// through it; away from both interfaces, the head at depth 8 in the lower
// aquifer, the flux down through depth 1.5 in the upper one and the flux
// along the rows at depth 5, amid the layer.
inline const std::vector<fixed_point> layered_points = {
    {sampled_quantity::head, 3, 75},      {sampled_quantity::head, 4, 75},
    {sampled_quantity::down_flux, 3, 75}, {sampled_quantity::head, 8, 75},
    {sampled_quantity::down_flux, 1, 75}, {sampled_quantity::side_flux, 5, 50},
};

// The budget's recharge on grids refined R1 < R2 < ... times, each through
// the top face at depth dz / (2 R), against the flow through the water table
// that it approaches: the observed order from each triple of successive
// grids (NaN for the first two grids), and the Richardson limit at the order
// of the last triple.
struct top_face_approach {
    std::vector<double> order;
    double limit;
};
top_face_approach top_face_approach_of(const std::vector<double>& recharge,
                                       const std::vector<int>& refinements);
// The travel times of the grid-refinement study, at porosity 0.3: of the
// water entering the top at each x of `entering` (the depth of the top face,
// 0.5 / R, moving up with the refinement), and of K particles of equal flow
// with the identity their mean approaches.
struct refined_travel_times {
    bool solved;
    std::vector<double> entering; // by x, in the order given
    double mean;                  // of the K particles
    double identity;              // porosity swept area / inflow
    double inflow;
};
refined_travel_times travel_times_of(int refine, const std::vector<double>& entering, int particles);

} // namespace aquifer2d::testing
