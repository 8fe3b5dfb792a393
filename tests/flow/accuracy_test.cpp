// How far the converged heads are from the solutions they approximate: the
// checks on the figures of docs/accuracy.md, which tests/support/accuracy.hpp
// computes and tests/flow/accuracy_report.cpp prints. The sweeps stop when
// one sweep's corrections sum below the tolerance, not when the heads are
// exact: the same equations, solved directly by a sparse LU factorisation,
// tell how much is left (the iteration error). The equations themselves
// approximate the continuous flow problem, whose series solution tells how
// far the grid is from the physics (the discretisation error).
#include "flow/darcy_flow.hpp"
#include "flow/grid.hpp"
#include "flow/relaxation.hpp"
#include "flow/section.hpp"
#include "support/accuracy.hpp"
#include "support/direct_solution.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace aquifer2d {
namespace {

using testing::analytic_head;
using testing::direct_heads;
using testing::error_at;
using testing::fitted_rate;
using testing::series_section;
using testing::unknowns;

// The threshold the sweeps stop at, written out: a bound derived from the
// program's own constant would move with it, and pass a looser one.
constexpr double stopping_threshold = 0.0001;

class converged_heads : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testing::run_study(study);
        ASSERT_TRUE(converged(study.sums.back())) << "no convergence";
        ASSERT_EQ(study.exact.size(), unknowns);
    }
    // The literal sweeps' heads, every sweep's sum of corrections, the heads
    // at three times the tolerance and the direct solution.
    static inline testing::converged_study study;
};

// The largest difference the sweeps leave, 8.0e-5 (docs/accuracy.md), pinned
// to a tenth: a looser stopping rule leaves more, a tighter one less.
constexpr double iteration_error_observed = 8.0e-5;
bool is_the_iteration_error(double largest)
{
    return std::fabs(largest - iteration_error_observed) < 0.1 * iteration_error_observed;
}

TEST_F(converged_heads, differ_from_the_direct_solution_by_the_iteration_error)
{
    ASSERT_GT(study.contraction, 0.99);
    ASSERT_LT(study.contraction, 1.0);
    const testing::iteration_error e = testing::difference_to(study.swept, study.exact);
    EXPECT_TRUE(is_the_iteration_error(e.largest)) << e.largest;
    // The slowest mode is all that is left, so each cell is its own tail
    // away from the exact head, the largest one included; and the tail of
    // the last sum is what all 900 cells still lack together.
    const double estimate = study.tail(study.last_largest_correction);
    EXPECT_NEAR(e.largest, estimate, 0.01 * estimate);
    EXPECT_NEAR(e.sum, study.tail(stopping_threshold), 0.01 * study.tail(stopping_threshold));

    RecordProperty("largest_difference", std::to_string(e.largest));
    RecordProperty("third_decimal_differs", testing::third_decimal_differs(study.swept, study.exact));
    const testing::iteration_error loose = testing::difference_to(study.looser, study.exact);
    EXPECT_FALSE(is_the_iteration_error(loose.largest)) << loose.largest;
}

// What the stopping rule leaves is the iteration's slowest mode: smooth
// along the rows, deepest at the base, and below the exact heads in every
// cell, the sweeps having started from zero. Under row 1 it lets every
// column take in more from the top by nearly the same amount, so IN - OUT
// is 100 times row 1's mean shortfall, and the hinge moves left by the
// extra flow of its two columns over the slope of the flow between them.
TEST_F(converged_heads, lag_the_direct_solution_alike_in_every_column)
{
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            EXPECT_LT(study.swept[i][j], study.direct[i][j]) << "(" << i << ", " << j << ")";
        }
    }
    const testing::top_flow_lag lag = testing::lag_of(study);
    // Alike to within the tilt of a sweep that runs left to right: the mode
    // shrinks by sqrt(r) a column, to 0.9 of itself across the row.
    EXPECT_GT(lag.least, 0.85 * lag.most);
    EXPECT_NEAR(lag.swept.imbalance - lag.solved.imbalance, lag.row_1_shortfall * ky / dy * dx, 1e-13);
    ASSERT_EQ(lag.swept.hinges.size(), 1U);
    ASSERT_EQ(lag.solved.hinges.size(), 1U);
    EXPECT_NEAR(lag.swept.hinges[0] - lag.solved.hinges[0], lag.shift, 1e-3 * std::fabs(lag.shift));
}

// The comparison has teeth: the exact solution of a problem with the weights
// swapped or with an open base lies far outside the iteration error.
TEST_F(converged_heads, tell_a_wrong_weight_or_boundary_apart)
{
    for (const testing::problem_weights& wrong : {testing::problem_weights{ay, ax, true}, {ax, ay, false}}) {
        const Eigen::VectorXd other = direct_heads(wrong);
        ASSERT_EQ(other.size(), unknowns);
        EXPECT_GT(testing::difference_to(study.swept, other).largest, 1000.0 * iteration_error_observed);
    }
}

// What the stopping rule leaves is the slowest mode of the over-relaxed
// sweeps. Conduction along a row is 100 times conduction across rows, so an
// error that varies along a row is smoothed away fast and the mode is nearly
// the same along each row; with depth it grows from the prescribed top to
// the closed base like the slowest shape that is zero at depth 0 and flat at
// depth 9.5, sin(pi i / 19). A Gauss-Seidel sweep's slowest mode is the plain
// averaging's scaled by r^((i + j) / 2), each cell seeing the new values of
// the cells visited before it: a tilt along the row of r^-49.5 from column 1
// to column 100, an antisymmetric part far smaller than the symmetric one.
TEST_F(converged_heads, leave_the_slowest_mode_of_the_sweeps)
{
    const testing::slowest_mode mode = testing::slowest_mode_of(study);
    // The slowest mode at omega = 1.8: the rate seen in the convergence
    // picture, the last sweep's the same.
    EXPECT_NEAR(mode.rate, 0.997783, 1e-6);
    EXPECT_NEAR(study.contraction, mode.rate, 1e-5);
    EXPECT_NEAR(mode.symmetric, 1.62e-3, 0.005e-3);
    EXPECT_NEAR(mode.antisymmetric, 5.2e-5, 0.05e-5);
    EXPECT_LT(mode.largest_departure, 0.003);
    EXPECT_NEAR(mode.tilt, mode.expected_tilt, 1e-3 * mode.expected_tilt);
}

// The budget sees the mode through row 1: each column takes in from the top
// what row 1 lacks under it. The symmetric part lifts the top flow of every
// column alike, which is IN - OUT and moves the hinge; the antisymmetric part
// sums to zero across the row and leaves the hinge halfway, where the exact
// solution puts it by the antisymmetry of the linear top.
TEST_F(converged_heads, owe_the_imbalance_and_the_hinge_to_the_symmetric_part)
{
    const testing::imbalance_parts parts = testing::imbalance_parts_of(study);
    ASSERT_EQ(parts.swept.hinges.size(), 1U);
    ASSERT_EQ(parts.solved.hinges.size(), 1U);
    ASSERT_EQ(parts.with_symmetric.hinges.size(), 1U);
    ASSERT_EQ(parts.with_antisymmetric.hinges.size(), 1U);
    EXPECT_NEAR(parts.with_symmetric.imbalance, parts.swept.imbalance, 1e-9);
    EXPECT_NEAR(parts.with_symmetric.hinges[0], parts.swept.hinges[0], 1e-6);
    EXPECT_NEAR(parts.with_antisymmetric.imbalance, parts.solved.imbalance, 1e-13);
    EXPECT_NEAR(parts.with_antisymmetric.hinges[0], 50.5, 1e-9);
    EXPECT_NEAR(parts.swept.hinges[0], 50.493818, 1e-6);
    EXPECT_NEAR(parts.swept.imbalance, 1.231912e-3, 1e-9);
}

// The direction of the sweeps is not what moves the hinge: swept from right
// to left (the literal sweep's update, ghost copies and refresh of the top,
// the columns visited 100 to 1), to the same stopping rule, the tilt is
// mirrored and the symmetric part the same, and the budget barely changes.
TEST_F(converged_heads, swept_right_to_left_lag_alike_and_hinge_alike)
{
    const testing::right_to_left_solve solve = testing::sweep_right_to_left(study);
    ASSERT_TRUE(solve.converged) << "no convergence";
    ASSERT_EQ(solve.budget.hinges.size(), 1U);
    EXPECT_EQ(solve.sweeps, 4067);
    EXPECT_NEAR(solve.budget.imbalance, 1.232027e-3, 1e-9);
    EXPECT_NEAR(solve.budget.hinges[0], 50.4938172, 1e-7);
    EXPECT_NEAR(solve.tilt, std::pow(fitted_rate(study.sums), -(last_column - first_column) / 2.0), 1e-3);
}

// What the grid may differ from the series by: the largest difference is
// 2.4e-3 and the root mean square 4.8e-4 (docs/accuracy.md). These measure
// the discretisation error, thirty times the iteration error, so they catch a
// misplaced boundary or a wrong weight, not a looser stopping rule.
constexpr double largest_bound = 3e-3;
constexpr double rms_bound = 6e-4;

// The budget's flows through the face at depth 0.5 against the series' flow
// through the same face: the recharge lies 2.18e-4 above it, the discharge
// 1.014e-3 below (docs/accuracy.md). The discrete solution's own flows lie
// 3.8e-4 below; the slowest mode the sweeps leave adds 6.0e-4 to the
// recharge and takes 6.3e-4 from the discharge. Each is held to 5e-5 of its
// distance, well inside what a stop a few hundred sweeps earlier moves it.
constexpr double recharge_distance = 2.18e-4;
constexpr double discharge_distance = -1.014e-3;
bool lies_at(double flow, double series, double distance)
{
    return std::fabs(flow - series - distance) < 5e-5;
}

// The series itself: it meets the prescribed top and is flat at the base and
// the sides, which is what the boundary conditions ask of it.
TEST(analytic_solution, meets_its_boundary_conditions)
{
    const series_section at;
    for (double x : {1.0, 13.0, 50.5, 77.0, 100.0}) {
        EXPECT_NEAR(analytic_head(at, x, 0.0), (x - 1.0) * top_step, 1e-5) << "top at x = " << x;
        const double dz = 1e-4;
        EXPECT_NEAR(analytic_head(at, x, at.depth - dz), analytic_head(at, x, at.depth), 1e-9) << x;
    }
    for (double z : {0.5, 3.0, 9.0}) {
        const double dx_side = 1e-4;
        EXPECT_NEAR(analytic_head(at, at.x0 + dx_side, z), analytic_head(at, at.x0, z), 1e-8) << z;
        EXPECT_NEAR(analytic_head(at, at.x1 - dx_side, z), analytic_head(at, at.x1, z), 1e-8) << z;
    }
}

TEST_F(converged_heads, are_close_to_the_solution_of_the_continuous_problem)
{
    const testing::series_distance d = testing::distance_to(study.swept, series_section{});
    const water_budget budget = compute_budget(fixed_section(), view_of(study.swept));
    const double analytic_face = testing::analytic_recharge(series_section{}, 0.5 * dy);
    EXPECT_LT(d.largest, largest_bound);
    EXPECT_LT(d.rms, rms_bound);
    // The worst cells are the top corners, where the top's prescribed slope
    // meets a side that admits none.
    EXPECT_EQ(d.largest_i, first_row);
    EXPECT_TRUE(d.largest_j == first_column || d.largest_j == last_column) << d.largest_j;
    // The flow through the face at depth 0.5, which is what the grid's top
    // flow stands for.
    EXPECT_TRUE(lies_at(budget.recharge, analytic_face, recharge_distance))
        << budget.recharge - analytic_face;
    EXPECT_TRUE(lies_at(budget.discharge, analytic_face, discharge_distance))
        << budget.discharge - analytic_face;
}

// Where the heads differ from the series: most beside the two top corners,
// where the top's prescribed slope meets a side that admits none, and least
// at the base under the middle, where the discretisation error falls below
// the iteration error. The exact discrete solution lies as far from the
// series: a tighter stop would not bring the heads closer to the physics.
TEST_F(converged_heads, differ_from_the_series_most_beside_the_top_corners)
{
    const testing::series_by_row rows = testing::series_by_row_of(study);
    EXPECT_GT(rows.largest[first_row], 3.0 * rows.largest[last_row]);
    EXPECT_LT(rows.away, 8.5e-4);
    EXPECT_NEAR(rows.direct_largest, 2.4e-3, 0.05e-3);
    EXPECT_LT(rows.direct_at_the_middle_base, rows.swept_at_the_middle_base / 5.0);
}

// The bounds on the flows have teeth: a three times looser tolerance and
// recharge and discharge swapped each lie outside them.
TEST_F(converged_heads, flow_bounds_reject_a_looser_stop_and_swapped_flows)
{
    const double series = testing::analytic_recharge(series_section{}, 0.5 * dy);
    const water_budget budget = compute_budget(fixed_section(), view_of(study.swept));
    const water_budget loose = compute_budget(fixed_section(), view_of(study.looser));
    EXPECT_FALSE(lies_at(loose.recharge, series, recharge_distance));
    EXPECT_FALSE(lies_at(loose.discharge, series, discharge_distance));
    EXPECT_FALSE(lies_at(budget.discharge, series, recharge_distance));
    EXPECT_FALSE(lies_at(budget.recharge, series, discharge_distance));
}

// Column by column the discrete solution's top flows differ from the series'
// flows through the same faces far more than their total does: too much at
// the side columns and next to them, where the top's slope meets a closed
// side, too little further in, errors that largely cancel in the sum (the
// figures are in docs/accuracy.md).
TEST_F(converged_heads, take_in_the_top_flow_column_by_column_less_closely)
{
    const testing::top_flow_against_the_series flows = testing::top_flow_against_the_series_of(study);
    for (int j : {first_column, last_column}) {
        EXPECT_NEAR(flows.relative[j], 0.079, 0.001) << j;
    }
    for (int j : {first_column + 1, last_column - 1}) {
        EXPECT_NEAR(flows.relative[j], 0.037, 0.001) << j;
    }
    for (int j = 5; j <= 10; ++j) {
        EXPECT_LT(flows.relative[j], -0.011) << j;
        EXPECT_GT(flows.relative[j], -0.017) << j;
    }
    EXPECT_LT(std::fabs(flows.total), 2e-4);
}

// Through the top itself the series carries more than through depth 0.5,
// where the grid's top flows stand: the difference is a shallow current
// under the hinge that never reaches depth 0.5. Along the top the stream
// function falls from zero at the left side to its least value at the hinge
// and rises back; the flow lines whose values lie between its least value at
// depth 0.5 and its least value at depth 0 enter the top between the hinge
// and the point right of it where psi(x, 0) equals that least value at depth
// 0.5, and leave between its mirror and the hinge.
TEST(analytic_solution, carries_a_shallow_current_under_the_hinge)
{
    const series_section at;
    const testing::shallow_current current = testing::shallow_current_of(at);
    EXPECT_NEAR(current.through_top, 3.7285, 1e-4);
    EXPECT_NEAR(current.through_face, 3.2485, 1e-4);
    EXPECT_NEAR(-current.least_at_the_face, current.through_face, 1e-12);
    EXPECT_NEAR(current.leaves_from, 29.03, 0.005);
    EXPECT_NEAR(current.enters_to, 71.97, 0.005);
    // psi is symmetric about the middle, so are the two ends of the current.
    const double middle = (at.x0 + at.x1) / 2.0;
    EXPECT_NEAR(current.leaves_from + current.enters_to, 2.0 * middle, 2e-5);
}

// The bounds have teeth: the series for a base at depth 10 instead of 9.5,
// for sides at 0 and 101 instead of 0.5 and 100.5, or for the conductivities
// swapped lies outside them.
TEST_F(converged_heads, are_far_from_a_misplaced_boundary_or_a_wrong_weight)
{
    const series_section wrong[] = {
        {.depth = 10.0},
        {.x0 = 0.0, .x1 = 101.0},
        {.x0 = 0.0, .x1 = 101.0, .depth = 10.0},
        {.stretch = 1.0 / testing::stretch},
    };
    for (const series_section& at : wrong) {
        const testing::series_distance d = testing::distance_to(study.swept, at);
        EXPECT_TRUE(d.largest > largest_bound || d.rms > rms_bound)
            << "sides " << at.x0 << ", " << at.x1 << ", base " << at.depth << ", stretch " << at.stretch
            << ": largest " << d.largest << ", rms " << d.rms;
    }
}

// The grid-refinement study. Away from the top corners the five-point
// equations are second order; at the corners the top's prescribed slope
// meets a side that admits none, the solution is not smooth there, and the
// largest difference, which lies there, falls more slowly.
TEST(refinement, errors_fall_at_second_order_away_from_the_corners)
{
    const int refinements[] = {1, 3, 5, 7, 9};
    testing::refinement_error errors[std::size(refinements)];
    for (std::size_t k = 0; k < std::size(refinements); ++k) {
        errors[k] = testing::refinement_error_of(refinements[k]);
        EXPECT_TRUE(errors[k].solved) << refinements[k];
    }
    const auto order = [&](std::size_t k, double testing::refinement_error::*of) {
        return testing::observed_order(errors[k - 1].*of, errors[k].*of, refinements[k - 1], refinements[k]);
    };
    for (std::size_t k = 1; k < std::size(refinements); ++k) {
        EXPECT_LT(errors[k].largest, errors[k - 1].largest) << refinements[k];
        // At the shared centres, away from the corners and beside them alike.
        for (double testing::refinement_error::*of :
             {&testing::refinement_error::largest, &testing::refinement_error::rms,
              &testing::refinement_error::away, &testing::refinement_error::at_corner}) {
            EXPECT_GT(order(k, of), 1.85) << refinements[k];
            EXPECT_LT(order(k, of), 2.05) << refinements[k];
        }
        // The cell nearest a corner moves into it as the grid refines: there
        // the solution is not smooth and the order is one.
        EXPECT_GT(order(k, &testing::refinement_error::nearest), 0.95) << refinements[k];
        EXPECT_LT(order(k, &testing::refinement_error::nearest), 1.05) << refinements[k];
    }
    // The worst shared centre is beside a top corner on every grid, the left
    // or, antisymmetric to it and alike but for rounding, the right.
    for (const testing::refinement_error& e : errors) {
        EXPECT_NEAR(e.largest, e.at_corner, 1e-9 * e.largest);
    }
}

// The observed order from three grids of unequal ratios of spacing, and the
// limit it extrapolates to, recover an exact power law f = 2 + 3 R^-p.
TEST(refinement, observed_order_recovers_a_power_law)
{
    const int triples[][3] = {{1, 3, 5}, {5, 7, 9}, {1, 3, 9}};
    for (double p : {0.5, 1.0, 2.0}) {
        for (const auto& r : triples) {
            const auto f = [&](int refine) { return 2.0 + 3.0 * std::pow(refine, -p); };
            const double order = testing::observed_order(f(r[0]), f(r[1]), f(r[2]), r[0], r[1], r[2]);
            EXPECT_NEAR(order, p, 1e-9) << r[0] << ", " << r[1] << ", " << r[2];
            EXPECT_NEAR(testing::extrapolated_limit(f(r[1]), f(r[2]), r[1], r[2], order), 2.0, 1e-9) << p;
        }
    }
}

// The layered section's interfaces lie on faces of every grid, where the
// harmonic mean of two cells' conductivities is the conductance of their two
// half cells in series: beside and through an interface the heads and the
// flux converge at second order as they do away from it (a face conducting
// as the arithmetic mean falls to first order everywhere). The budget's
// recharge converges at first order, its face moving up to the top by half
// a cell.
TEST(refinement, layered_section_converges_at_second_order_beside_its_interfaces_too)
{
    const int refinements[] = {1, 3, 5, 7, 9};
    std::vector<testing::refined_solution> solutions;
    for (int refine : refinements) {
        solutions.push_back(
            testing::refined_solution_of(testing::layered_section(), refine, testing::layered_points));
        ASSERT_TRUE(solutions.back().solved) << refine;
    }
    // From the triple 3, 5, 7 on: the flux through the interface comes to
    // its order from above, 2.6 from the first triple.
    for (std::size_t k = 3; k < std::size(refinements); ++k) {
        const int r1 = refinements[k - 2];
        const int r2 = refinements[k - 1];
        const int r3 = refinements[k];
        for (std::size_t point = 0; point < testing::layered_points.size(); ++point) {
            const double order =
                testing::observed_order(solutions[k - 2].values[point], solutions[k - 1].values[point],
                                        solutions[k].values[point], r1, r2, r3);
            EXPECT_GT(order, 1.9) << "point " << point << " at R = " << r3;
            EXPECT_LT(order, 2.25) << "point " << point << " at R = " << r3;
        }
        const double order = testing::observed_order(solutions[k - 2].recharge, solutions[k - 1].recharge,
                                                     solutions[k].recharge, r1, r2, r3);
        EXPECT_GT(order, 0.95) << r3;
        EXPECT_LT(order, 1.05) << r3;
    }
}

// The series' coefficients of a top with a relief, in closed form, sum to
// that top: a relief that fits the section (wavelength 20, five waves), one
// that does not (13), and none. Its flow through the water table without a
// relief is the series' recharge through depth 0; with the hilly section's
// relief, the figure of docs/accuracy.md.
TEST(analytic_solution, a_relief_series_meets_its_top)
{
    const series_section at;
    const double length = at.x1 - at.x0;
    const double reliefs[][2] = {{0.0, 100.0}, {0.2, 20.0}, {0.3, 13.0}};
    for (const auto& [relief, wavelength] : reliefs) {
        for (double x : {1.0, 13.0, 50.5, 77.3, 100.0}) {
            double top = 0.0;
            for (int n = 0; n <= 20'000; ++n) {
                top += testing::top_cosine_coefficient(at, relief, wavelength, n) *
                       std::cos(n * std::numbers::pi * (x - at.x0) / length);
            }
            const double posed =
                (x - 1.0) * top_step + relief * std::sin(2.0 * std::numbers::pi * (x - 1.0) / wavelength);
            EXPECT_NEAR(top, posed, 1e-5)
                << "relief " << relief << ", wavelength " << wavelength << ", x = " << x;
        }
    }
    EXPECT_NEAR(testing::series_recharge(at, 0.0, 100.0, 0.0), testing::analytic_recharge(at, 0.0), 1e-8);
    // The hilly section's, which docs/accuracy.md quotes; sampled twice or
    // four times as often it moves by less than 1e-5.
    EXPECT_NEAR(testing::series_recharge(at, 0.2, 20.0, 0.0), 19.7969, 1e-4);
    // Its hinge lines, the extrema of psi: the end ones through the water
    // table lie 0.3 outside those through the top face of R = 7 (depth
    // 1/14), which the budget of that grid names; a vertex misplaced by the
    // parabola's step would move them by up to 0.1.
    const testing::series_top_flow water_table = testing::series_top_flow_of(at, 0.2, 20.0, 0.0);
    const testing::series_top_flow face = testing::series_top_flow_of(at, 0.2, 20.0, 0.5 / 7.0);
    ASSERT_EQ(water_table.hinges.size(), 11u);
    ASSERT_EQ(face.hinges.size(), 11u);
    EXPECT_NEAR(water_table.hinges.front(), 3.05, 0.005);
    EXPECT_NEAR(water_table.hinges.back(), 98.52, 0.005);
    EXPECT_NEAR(face.hinges.front(), 3.37, 0.005);
    EXPECT_NEAR(face.hinges.back(), 98.20, 0.005);
    EXPECT_NEAR(water_table.hinges[5], 51.01, 0.005);
}

// Refined, the budget's top face at depth 1 / (2 R) approaches the water
// table itself: the default section's recharge at first order, towards a
// limit that is the series' flow through depth 0.
TEST(refinement, top_face_approaches_the_water_table_at_first_order)
{
    const int refinements[] = {5, 7, 9};
    std::vector<double> recharge;
    for (int refine : refinements) {
        const testing::refined_solution solution = testing::refined_solution_of({}, refine, {});
        ASSERT_TRUE(solution.solved) << refine;
        recharge.push_back(solution.recharge);
    }
    const testing::top_face_approach approach = testing::top_face_approach_of(
        recharge, std::vector<int>(std::begin(refinements), std::end(refinements)));
    EXPECT_GT(approach.order[2], 0.95);
    EXPECT_LT(approach.order[2], 1.05);
    const double water_table = testing::series_recharge(series_section{}, 0.0, 100.0, 0.0);
    EXPECT_NEAR(approach.limit, water_table, 5e-4 * water_table);
}

} // namespace
// Travel times of the water entering the top at fixed x, by refinement:
// they fall as the face under the prescribed row rises towards the top and
// takes in more of the shallow current, and converge at first order, as
// that flow does; the water entering beside the right corner, which passes
// the closed faces' stagnant corners, more slowly.
TEST(refinement, travel_times_converge_at_first_order)
{
    const std::vector<double> entering = {60.0, 80.0, 99.0};
    const int refinements[] = {1, 3, 5, 7, 9};
    std::vector<testing::refined_travel_times> times;
    for (int refine : refinements) {
        times.push_back(testing::travel_times_of(refine, entering, 1));
        ASSERT_TRUE(times.back().solved) << refine;
    }
    for (std::size_t x = 0; x < entering.size(); ++x) {
        for (std::size_t k = 1; k < times.size(); ++k) {
            EXPECT_LT(times[k].entering[x], times[k - 1].entering[x]) << entering[x] << " " << refinements[k];
        }
        for (std::size_t k = 0; k + 2 < times.size(); ++k) {
            const double order = testing::observed_order(times[k].entering[x], times[k + 1].entering[x],
                                                         times[k + 2].entering[x], refinements[k],
                                                         refinements[k + 1], refinements[k + 2]);
            if (entering[x] < 99.0) {
                EXPECT_GT(order, 0.95) << entering[x] << " " << refinements[k];
                EXPECT_LT(order, 1.25) << entering[x] << " " << refinements[k];
            } else {
                EXPECT_GT(order, 0.4) << refinements[k];
                EXPECT_LT(order, 0.8) << refinements[k];
            }
        }
    }
}

} // namespace aquifer2d
