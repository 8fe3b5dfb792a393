// How far the converged heads are from the solutions they approximate. The
// sweeps stop when one sweep's corrections sum below the tolerance, not when
// the heads are exact: the same equations, solved directly by a sparse LU
// factorisation, tell how much is left (the iteration error). The equations
// themselves approximate the continuous flow problem, whose series solution
// tells how far the grid is from the physics (the discretisation error).
#include "flow/darcy_flow.hpp"
#include "flow/direct_solver.hpp"
#include "flow/grid.hpp"
#include "flow/relaxation.hpp"
#include "flow/section.hpp"
#include "output/fields.hpp"
#include "support/direct_solution.hpp"
#include "support/support.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace aquifer2d {
namespace {

using testing::direct_heads;
using testing::unknown;
using testing::unknowns;

// The threshold the sweeps stop at, written out: a bound derived from the
// program's own constant would move with it, and pass a looser one.
constexpr double stopping_threshold = 0.0001;

// The largest difference over the 900 solved cells between a grid and the
// direct solution, and their sum.
struct iteration_error {
    double largest;
    double sum;
};

iteration_error difference_to(const head_grid& h, const Eigen::VectorXd& exact)
{
    iteration_error e{0.0, 0.0};
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            const double difference = std::fabs(h[i][j] - exact[unknown(i, j)]);
            e.largest = std::max(e.largest, difference);
            e.sum += difference;
        }
    }
    return e;
}

class converged_heads : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testing::reset_problem();
        // The literal sweeps, kept as they pass a three times looser
        // tolerance, some 500 sweeps early: the grid a wrong stopping
        // rule would leave, for the bounds below to reject.
        bool looser_kept = false;
        // The last two sums tell how fast the corrections still shrink, the
        // last sweep how far a single cell still moves.
        double before_last = 0.0;
        for (int sweep = 1;; ++sweep) {
            ASSERT_LT(sweep, 5000) << "no convergence";
            double previous[grid_rows][grid_columns];
            std::copy(&head[0][0], &head[0][0] + grid_rows * grid_columns, &previous[0][0]);
            const double sum = relax_sweep();
            sums.push_back(sum);
            if (!looser_kept && 3.0 * tolerance > sum) {
                std::copy(&head[0][0], &head[0][0] + grid_rows * grid_columns, &looser[0][0]);
                looser_kept = true;
            }
            if (converged(sum)) {
                contraction = sum / before_last;
                for (int i = first_row; i <= last_row; ++i) {
                    for (int j = first_column; j <= last_column; ++j) {
                        last_largest_correction =
                            std::max(last_largest_correction, std::fabs(head[i][j] - previous[i][j]));
                    }
                }
                break;
            }
            before_last = sum;
        }
        exact = direct_heads({ax, ay, true});
        ASSERT_EQ(exact.size(), unknowns);
        testing::direct_grid(exact, direct);
    }
    // Every sweep's sum of corrections, the last below the tolerance.
    static inline std::vector<double> sums;
    static inline double last_largest_correction = 0.0;
    static inline double contraction = 0.0;

    // Once the corrections shrink by a steady factor r per sweep, what the
    // sweeps would still change adds up to the last change times r / (1 - r):
    // for one cell, from its last correction; for all of them together, from
    // the last sum, which the stopping rule keeps below the tolerance. An
    // estimate for a geometric tail, not a bound.
    static double tail(double last) { return last * contraction / (1.0 - contraction); }
    static inline Eigen::VectorXd exact;
    static inline head_grid direct;
    static inline head_grid looser;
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
    ASSERT_GT(contraction, 0.99);
    ASSERT_LT(contraction, 1.0);
    const iteration_error e = difference_to(head, exact);
    EXPECT_TRUE(is_the_iteration_error(e.largest)) << e.largest;
    // The slowest mode is all that is left, so each cell is its own tail
    // away from the exact head, the largest one included; and the tail of
    // the last sum is what all 900 cells still lack together.
    const double estimate = tail(last_largest_correction);
    EXPECT_NEAR(e.largest, estimate, 0.01 * estimate);
    EXPECT_NEAR(e.sum, tail(stopping_threshold), 0.01 * tail(stopping_threshold));

    int third_decimal_differs = 0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            third_decimal_differs +=
                std::round(head[i][j] * 1000.0) != std::round(exact[unknown(i, j)] * 1000.0);
        }
    }
    const iteration_error loose = difference_to(looser, exact);
    RecordProperty("largest_difference", std::to_string(e.largest));
    RecordProperty("third_decimal_differs", third_decimal_differs);
    std::printf(
        "largest difference %.3g (estimate %.3g), sum %.4g (estimate %.4g); %d of %d cells differ in the "
        "third decimal; at three times the tolerance %.3g\n",
        e.largest, estimate, e.sum, tail(stopping_threshold), third_decimal_differs, unknowns, loose.largest);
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
            EXPECT_LT(head[i][j], direct[i][j]) << "(" << i << ", " << j << ")";
        }
    }
    const water_budget swept = compute_budget(fixed_section(), view_of(head));
    const water_budget solved = compute_budget(fixed_section(), view_of(direct));
    double row_1_shortfall = 0.0;
    double least = 1.0;
    double most = 0.0;
    for (int j = first_column; j <= last_column; ++j) {
        row_1_shortfall += direct[first_row][j] - head[first_row][j];
        least =
            std::min(least, swept.top[static_cast<std::size_t>(j)] - solved.top[static_cast<std::size_t>(j)]);
        most =
            std::max(most, swept.top[static_cast<std::size_t>(j)] - solved.top[static_cast<std::size_t>(j)]);
    }
    std::printf("each column's top flow is larger by %.4g to %.4g\n", least, most);
    // Alike to within the tilt of a sweep that runs left to right: the mode
    // shrinks by sqrt(r) a column, to 0.9 of itself across the row.
    EXPECT_GT(least, 0.85 * most);
    EXPECT_NEAR(swept.imbalance - solved.imbalance, row_1_shortfall * ky / dy * dx, 1e-13);
    ASSERT_EQ(swept.hinges.size(), 1U);
    ASSERT_EQ(solved.hinges.size(), 1U);
    // The exact hinge lies halfway between these two columns.
    const int left = last_column / 2;
    const int right = left + 1;
    const double extra = (swept.top[left] - solved.top[left] + swept.top[right] - solved.top[right]) / 2.0;
    const double shift = -extra / (solved.top[right] - solved.top[left]);
    EXPECT_NEAR(swept.hinges[0] - solved.hinges[0], shift, 1e-3 * std::fabs(shift));
}

// The comparison has teeth: the exact solution of a problem with the weights
// swapped or with an open base lies far outside the iteration error.
TEST_F(converged_heads, tell_a_wrong_weight_or_boundary_apart)
{
    for (const testing::problem_weights& wrong : {testing::problem_weights{ay, ax, true}, {ax, ay, false}}) {
        const Eigen::VectorXd other = direct_heads(wrong);
        ASSERT_EQ(other.size(), unknowns);
        EXPECT_GT(difference_to(head, other).largest, 1000.0 * iteration_error_observed);
    }
}

// The error the sweeps leave, swept minus exact, at the cell (i, j).
double error_at(const head_grid& swept, const head_grid& exact, int i, int j)
{
    return swept[i][j] - exact[i][j];
}

// The rate of the slowest mode, as the convergence picture fits it: the
// least-squares line through the logarithms of the sums of the late half of
// the run, sweeps n / 2 to n.
double fitted_rate(const std::vector<double>& sums)
{
    const int n = static_cast<int>(sums.size());
    double count = 0.0;
    double mean_x = 0.0;
    double mean_y = 0.0;
    for (int sweep = n / 2; sweep <= n; ++sweep) {
        count += 1.0;
        mean_x += sweep;
        mean_y += std::log(sums[static_cast<std::size_t>(sweep) - 1]);
    }
    mean_x /= count;
    mean_y /= count;
    double covariance = 0.0;
    double variance = 0.0;
    for (int sweep = n / 2; sweep <= n; ++sweep) {
        const double x = sweep - mean_x;
        covariance += x * (std::log(sums[static_cast<std::size_t>(sweep) - 1]) - mean_y);
        variance += x * x;
    }
    return std::exp(covariance / variance);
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
    const double rate = fitted_rate(sums);
    double symmetric = 0.0;
    double antisymmetric = 0.0;
    double row_mean[grid_rows] = {};
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            const double e = error_at(head, direct, i, j);
            const double mirror = error_at(head, direct, i, last_column + 1 - j);
            symmetric += (e + mirror) / 2.0 * ((e + mirror) / 2.0);
            antisymmetric += (e - mirror) / 2.0 * ((e - mirror) / 2.0);
            row_mean[i] += e;
        }
        row_mean[i] /= last_column;
    }
    symmetric = std::sqrt(symmetric);
    antisymmetric = std::sqrt(antisymmetric);
    std::printf("%zu sweeps; rate of the late half %.6f, of the last sweep %.6f, r / (1 - r) = %.0f\n",
                sums.size(), rate, contraction, contraction / (1.0 - contraction));
    std::printf(
        "symmetric part %.3g, antisymmetric part %.3g (root of the sum of squares over the %d cells), "
        "ratio %.1f; root mean square of the error %.3g\n",
        symmetric, antisymmetric, unknowns, symmetric / antisymmetric,
        std::sqrt((symmetric * symmetric + antisymmetric * antisymmetric) / unknowns));
    std::printf("row | mean error, 1e-5 | relative to row 9 | sin(pi i / 19) / sin(9 pi / 19)\n");
    double largest_departure = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        const double relative = row_mean[i] / row_mean[last_row];
        const double sine =
            std::sin(std::numbers::pi * i / 19.0) / std::sin(std::numbers::pi * last_row / 19.0);
        largest_departure = std::max(largest_departure, std::fabs(relative - sine));
        std::printf("%d | %.4f | %.4f | %.4f\n", i, 1e5 * row_mean[i], relative, sine);
    }
    std::printf("error of row 1, 1e-5, at columns");
    for (int j : {1, 10, 25, 50, 51, 76, 91, 100}) {
        std::printf(" %d: %.4f", j, 1e5 * error_at(head, direct, first_row, j));
    }
    const double tilt =
        error_at(head, direct, first_row, first_column) / error_at(head, direct, first_row, last_column);
    const double expected_tilt = std::pow(rate, -(last_column - first_column) / 2.0);
    std::printf("\nrow 1 left over right %.5f, r^-49.5 %.5f; row 9 at the sides %.4g and %.4g\n", tilt,
                expected_tilt, error_at(head, direct, last_row, first_column),
                error_at(head, direct, last_row, last_column));
    // The slowest mode at omega = 1.8: the rate seen in the convergence
    // picture, the last sweep's the same.
    EXPECT_NEAR(rate, 0.997783, 1e-6);
    EXPECT_NEAR(contraction, rate, 1e-5);
    EXPECT_NEAR(symmetric, 1.62e-3, 0.005e-3);
    EXPECT_NEAR(antisymmetric, 5.2e-5, 0.05e-5);
    EXPECT_LT(largest_departure, 0.003);
    EXPECT_NEAR(tilt, expected_tilt, 1e-3 * expected_tilt);
}

// The budget sees the mode through row 1: each column takes in from the top
// what row 1 lacks under it. The symmetric part lifts the top flow of every
// column alike, which is IN - OUT and moves the hinge; the antisymmetric part
// sums to zero across the row and leaves the hinge halfway, where the exact
// solution puts it by the antisymmetry of the linear top.
TEST_F(converged_heads, owe_the_imbalance_and_the_hinge_to_the_symmetric_part)
{
    static head_grid symmetric;
    static head_grid antisymmetric;
    std::copy(&direct[0][0], &direct[0][0] + grid_rows * grid_columns, &symmetric[0][0]);
    std::copy(&direct[0][0], &direct[0][0] + grid_rows * grid_columns, &antisymmetric[0][0]);
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            const double e = error_at(head, direct, i, j);
            const double mirror = error_at(head, direct, i, last_column + 1 - j);
            symmetric[i][j] += (e + mirror) / 2.0;
            antisymmetric[i][j] += (e - mirror) / 2.0;
        }
    }
    const water_budget swept = compute_budget(fixed_section(), view_of(head));
    const water_budget solved = compute_budget(fixed_section(), view_of(direct));
    const water_budget with_symmetric = compute_budget(fixed_section(), view_of(symmetric));
    const water_budget with_antisymmetric = compute_budget(fixed_section(), view_of(antisymmetric));
    ASSERT_EQ(swept.hinges.size(), 1U);
    ASSERT_EQ(solved.hinges.size(), 1U);
    ASSERT_EQ(with_symmetric.hinges.size(), 1U);
    ASSERT_EQ(with_antisymmetric.hinges.size(), 1U);
    double residuals = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            const int left = std::max(j - 1, first_column);
            const int right = std::min(j + 1, last_column);
            const int below = std::min(i + 1, last_row);
            residuals += ax * (head[i][left] - 2.0 * head[i][j] + head[i][right]) +
                         ay * (head[i - 1][j] - 2.0 * head[i][j] + head[below][j]);
        }
    }
    const flow_field field = compute_field(fixed_section(), view_of(head));
    const auto stream = [&](int i, int j) {
        return field.stream[static_cast<std::size_t>(i * (last_column + 1) + j)];
    };
    std::printf(
        "swept: IN - OUT %.6e (%.3f %%), residuals %.6e, hinge %.7f, recharge %.7f (%+.2g), discharge "
        "%.7f (%+.2g)\n",
        swept.imbalance, swept.percent_discrepancy, residuals / ay, swept.hinges[0], swept.recharge,
        swept.recharge - solved.recharge, swept.discharge, swept.discharge - solved.discharge);
    std::printf("direct: IN - OUT %.2g, hinge %.7f, recharge %.7f, discharge %.7f\n", solved.imbalance,
                solved.hinges[0], solved.recharge, solved.discharge);
    std::printf(
        "direct plus the symmetric part: IN - OUT %.6e, hinge %.7f; plus the antisymmetric part: IN - "
        "OUT %.2g, hinge %.7f\n",
        with_symmetric.imbalance, with_symmetric.hinges[0], with_antisymmetric.imbalance,
        with_antisymmetric.hinges[0]);
    std::printf("top flow, swept minus exact, 1e-5, at columns");
    for (int j : {1, 10, 25, 50, 51, 75, 90, 100}) {
        const auto at = static_cast<std::size_t>(j);
        std::printf(" %d: %.4f", j, 1e5 * (swept.top[at] - solved.top[at]));
    }
    std::printf("\ncolumns 50 and 51 exact %.5g and %.5g; stream function down the right side at depth 0.5 "
                "%.4e, 5.5 %.4e, 9.5 %g\n",
                solved.top[50], solved.top[51], stream(top_row, last_column), stream(5, last_column),
                stream(last_row, last_column));
    EXPECT_NEAR(with_symmetric.imbalance, swept.imbalance, 1e-9);
    EXPECT_NEAR(with_symmetric.hinges[0], swept.hinges[0], 1e-6);
    EXPECT_NEAR(with_antisymmetric.imbalance, solved.imbalance, 1e-13);
    EXPECT_NEAR(with_antisymmetric.hinges[0], 50.5, 1e-9);
    EXPECT_NEAR(swept.hinges[0], 50.493818, 1e-6);
    EXPECT_NEAR(swept.imbalance, 1.231912e-3, 1e-9);
}

// The direction of the sweeps is not what moves the hinge: swept from right
// to left (the literal sweep's update, ghost copies and refresh of the top,
// the columns visited 100 to 1), to the same stopping rule, the tilt is
// mirrored and the symmetric part the same, and the budget barely changes.
TEST_F(converged_heads, swept_right_to_left_lag_alike_and_hinge_alike)
{
    static head_grid mirrored;
    std::fill(&mirrored[0][0], &mirrored[0][0] + grid_rows * grid_columns, 0.0);
    int sweeps = 0;
    for (double sum = tolerance;;) {
        ASSERT_LT(sweeps, 5000) << "no convergence";
        sum =
            relax_sweep(fixed_section(), {omega, tolerance}, view_of(mirrored), column_order::right_to_left);
        ++sweeps;
        if (converged(sum)) {
            break;
        }
    }
    const water_budget budget = compute_budget(fixed_section(), view_of(mirrored));
    ASSERT_EQ(budget.hinges.size(), 1U);
    const double tilt = error_at(mirrored, direct, first_row, last_column) /
                        error_at(mirrored, direct, first_row, first_column);
    std::printf("right to left: %d sweeps, IN - OUT %.6e, hinge %.7f, recharge %.7f, discharge %.7f; row 1 "
                "right over left %.5f\n",
                sweeps, budget.imbalance, budget.hinges[0], budget.recharge, budget.discharge, tilt);
    EXPECT_EQ(sweeps, 4067);
    EXPECT_NEAR(budget.imbalance, 1.232027e-3, 1e-9);
    EXPECT_NEAR(budget.hinges[0], 50.4938172, 1e-7);
    EXPECT_NEAR(tilt, std::pow(fitted_rate(sums), -(last_column - first_column) / 2.0), 1e-3);
}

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
constexpr double stretch = 10.0; // sqrt(kx / ky)

struct series_section {
    double x0 = 0.5;    // the left no-flow side
    double x1 = 100.5;  // the right one
    double depth = 9.5; // the base
    double stretch = aquifer2d::stretch;
};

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

// cosh(a (D - z)) / cosh(a D) without overflow, and likewise sinh over cosh.
double cosh_ratio(double a, double depth, double z)
{
    return std::exp(-a * z) * (1.0 + std::exp(-2.0 * a * (depth - z))) / (1.0 + std::exp(-2.0 * a * depth));
}
double sinh_ratio(double a, double depth, double z)
{
    return std::exp(-a * z) * (1.0 - std::exp(-2.0 * a * (depth - z))) / (1.0 + std::exp(-2.0 * a * depth));
}

// Sums f(n, 4 c L / (n pi)^2, n pi s / L) over odd n until the terms, which
// shrink at least as exp(-a z) / n^2, no longer change the sum. At the top
// itself (z = 0) they shrink only as 1 / n^2, but their signs turn along n
// (a sine of n times the angle, or the recharge's signs alternating), so that
// what follows term n stays within some n-th weight over the sine of half
// the angle: below 1e-9 for n past 40,000, far below what the tests resolve
// there.
template <class Term>
double odd_series(const series_section& at, double z, Term term)
{
    const double length = at.x1 - at.x0;
    double sum = 0.0;
    for (int n = 1; n < 40'000; n += 2) {
        const double wave = n * std::numbers::pi / length;
        const double weight = 4.0 * top_step * length / ((n * std::numbers::pi) * (n * std::numbers::pi));
        sum += term(n, weight, wave * at.stretch);
        if (weight * std::exp(-wave * at.stretch * z) < 1e-19) {
            break;
        }
    }
    return sum;
}

double analytic_head(const series_section& at, double x, double z)
{
    const double length = at.x1 - at.x0;
    const double mean = top_step * (length / 2.0 + at.x0 - 1.0);
    return mean - odd_series(at, z, [&](int n, double weight, double a) {
               return weight * std::cos(n * std::numbers::pi * (x - at.x0) / length) *
                      cosh_ratio(a, at.depth, z);
           });
}

// The flow down through the depth z over the recharge half of the top: the
// integral of -ky dh/dz from the middle to the right side.
double analytic_recharge(const series_section& at, double z)
{
    return ky * at.stretch * odd_series(at, z, [&](int n, double weight, double a) {
               return (n % 4 == 1 ? weight : -weight) * sinh_ratio(a, at.depth, z);
           });
}

// The flow down through the depth z between the left side and x.
double analytic_downflow(const series_section& at, double x, double z)
{
    const double length = at.x1 - at.x0;
    return -ky * at.stretch * odd_series(at, z, [&](int n, double weight, double a) {
        return weight * std::sin(n * std::numbers::pi * (x - at.x0) / length) * sinh_ratio(a, at.depth, z);
    });
}

struct distance {
    double largest;
    double rms;
    int largest_i;
    int largest_j;
};

distance distance_to(const series_section& at)
{
    distance d{0.0, 0.0, 0, 0};
    double squares = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            const double difference = std::fabs(head[i][j] - analytic_head(at, j * dx, i * dy));
            squares += difference * difference;
            if (difference > d.largest) {
                d = {difference, 0.0, i, j};
            }
        }
    }
    d.rms = std::sqrt(squares / unknowns);
    return d;
}

std::string printed(double value)
{
    char text[fixed_field_room(3, 6)];
    return {text, put_fixed(text, value, 3, 6)};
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
    const distance d = distance_to(series_section{});
    int third_decimal_differs = 0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            third_decimal_differs +=
                printed(head[i][j]) != printed(analytic_head(series_section{}, j * dx, i * dy));
        }
    }
    const water_budget budget = compute_budget(fixed_section(), view_of(head));
    const double analytic_face = analytic_recharge(series_section{}, 0.5 * dy);
    const double analytic_top = analytic_recharge(series_section{}, 0.0);
    std::printf("analytic: largest difference %.3g at (%d, %d), rms %.3g; %d of %d cells differ in the third "
                "decimal\n"
                "recharge %.9f, discharge %.9f; analytic through depth 0.5 %.9f, through the top %.9f\n",
                d.largest, d.largest_i, d.largest_j, d.rms, third_decimal_differs, unknowns, budget.recharge,
                budget.discharge, analytic_face, analytic_top);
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
    const series_section at;
    const auto from_series = [&](const head_grid& h, int i, int j) {
        return std::fabs(h[i][j] - analytic_head(at, j * dx, i * dy));
    };
    std::printf("row | largest difference from the series, 1e-3\n");
    double away = 0.0;
    double row_1 = 0.0;
    double row_9 = 1.0;
    double direct_largest = 0.0;
    double direct_squares = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        double largest = 0.0;
        for (int j = first_column; j <= last_column; ++j) {
            largest = std::max(largest, from_series(head, i, j));
            if (j >= 10 && j <= 91) {
                away = std::max(away, from_series(head, i, j));
            }
            direct_largest = std::max(direct_largest, from_series(direct, i, j));
            direct_squares += from_series(direct, i, j) * from_series(direct, i, j);
        }
        row_1 = i == first_row ? largest : row_1;
        row_9 = i == last_row ? largest : row_9;
        std::printf("%d | %.2f\n", i, 1e3 * largest);
    }
    const int middle = last_column / 2;
    std::printf(
        "columns 10 to 91: largest %.3g; exact discrete solution: largest %.3g, rms %.3g; at (9, %d) the "
        "exact discrete solution %.2g and the swept heads %.2g from the series\n",
        away, direct_largest, std::sqrt(direct_squares / unknowns), middle,
        from_series(direct, last_row, middle), from_series(head, last_row, middle));
    EXPECT_GT(row_1, 3.0 * row_9);
    EXPECT_LT(away, 8.5e-4);
    EXPECT_NEAR(direct_largest, 2.4e-3, 0.05e-3);
    EXPECT_LT(from_series(direct, last_row, middle), from_series(head, last_row, middle) / 5.0);
}

// The bounds on the flows have teeth: a three times looser tolerance and
// recharge and discharge swapped each lie outside them.
TEST_F(converged_heads, flow_bounds_reject_a_looser_stop_and_swapped_flows)
{
    const double series = analytic_recharge(series_section{}, 0.5 * dy);
    const water_budget budget = compute_budget(fixed_section(), view_of(head));
    const water_budget loose = compute_budget(fixed_section(), view_of(looser));
    std::printf("at three times the tolerance: recharge %+.3g, discharge %+.3g from the series\n",
                loose.recharge - series, loose.discharge - series);
    EXPECT_FALSE(lies_at(loose.recharge, series, recharge_distance));
    EXPECT_FALSE(lies_at(loose.discharge, series, discharge_distance));
    EXPECT_FALSE(lies_at(budget.discharge, series, recharge_distance));
    EXPECT_FALSE(lies_at(budget.recharge, series, discharge_distance));
}

// Column by column the discrete solution's top flows differ from the series'
// flows through the same faces far more than their total does: too much at
// the side columns and next to them, where the top's slope meets a closed
// side, too little further in, errors that largely cancel in the sum (the
// figures this prints are in docs/accuracy.md).
TEST_F(converged_heads, take_in_the_top_flow_column_by_column_less_closely)
{
    const water_budget solved = compute_budget(fixed_section(), view_of(direct));
    const series_section at;
    double relative[grid_columns];
    for (int j = first_column; j <= last_column; ++j) {
        const double series =
            analytic_downflow(at, (j + 0.5) * dx, 0.5 * dy) - analytic_downflow(at, (j - 0.5) * dx, 0.5 * dy);
        relative[j] = solved.top[static_cast<std::size_t>(j)] / series - 1.0;
    }
    std::printf("top flow by column against the series, columns 1..10:");
    for (int j = first_column; j <= 10; ++j) {
        std::printf(" %+.2f %%", 100.0 * relative[j]);
    }
    const double total = solved.recharge / analytic_recharge(at, 0.5 * dy) - 1.0;
    std::printf("; column 50 %+.2f %%; in total %+.4f %%\nseries through depth 0.5 by column, 1..10 and 50:",
                100.0 * relative[last_column / 2], 100.0 * total);
    for (int j : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 50}) {
        std::printf(" %.5g", solved.top[static_cast<std::size_t>(j)] / (1.0 + relative[j]));
    }
    std::printf("\n");
    for (int j : {first_column, last_column}) {
        EXPECT_NEAR(relative[j], 0.079, 0.001) << j;
    }
    for (int j : {first_column + 1, last_column - 1}) {
        EXPECT_NEAR(relative[j], 0.037, 0.001) << j;
    }
    for (int j = 5; j <= 10; ++j) {
        EXPECT_LT(relative[j], -0.011) << j;
        EXPECT_GT(relative[j], -0.017) << j;
    }
    EXPECT_LT(std::fabs(total), 2e-4);
}

// Where psi(x, z) takes the value `target` between x = low and x = high, over
// which it runs monotonically, by bisection to 1e-5 of a column.
double where_downflow_is(const series_section& at, double z, double target, double low, double high)
{
    const bool rising = analytic_downflow(at, high, z) > analytic_downflow(at, low, z);
    while (high - low > 1e-5) {
        const double middle = (low + high) / 2.0;
        if ((analytic_downflow(at, middle, z) < target) == rising) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return (low + high) / 2.0;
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
    const double middle = (at.x0 + at.x1) / 2.0;
    const double through_top = analytic_recharge(at, 0.0);
    const double through_face = analytic_recharge(at, 0.5 * dy);
    const double deepest = analytic_downflow(at, middle, 0.5 * dy);
    const double leaves_from = where_downflow_is(at, 0.0, deepest, at.x0, middle);
    const double enters_to = where_downflow_is(at, 0.0, deepest, middle, at.x1);
    std::printf(
        "through depth 0 %.4f, through depth 0.5 %.4f: %.4f more, %.1f %% more, %.1f %% of the top's "
        "never reaches depth 0.5\n"
        "least psi at depth 0 %.4f, at depth 0.5 %.4f; psi(x, 0) equals the latter at x = %.4f and %.4f\n",
        through_top, through_face, through_top - through_face, 100.0 * (through_top / through_face - 1.0),
        100.0 * (1.0 - through_face / through_top), analytic_downflow(at, middle, 0.0), deepest, leaves_from,
        enters_to);
    std::printf("x | psi(x, 0) | psi(x, 0.5) | flow through depth 0, per unit length | through depth 0.5\n");
    const double step = 1e-3;
    for (double x : {1.0, 5.0, 20.0, 29.0, 40.0, 50.0}) {
        const auto per_length = [&](double z) {
            return (analytic_downflow(at, x + step, z) - analytic_downflow(at, x - step, z)) / (2.0 * step);
        };
        std::printf("%g | %.4f | %.4f | %.3f | %.3f\n", x, analytic_downflow(at, x, 0.0),
                    analytic_downflow(at, x, 0.5 * dy), per_length(0.0), per_length(0.5 * dy));
    }
    EXPECT_NEAR(through_top, 3.7285, 1e-4);
    EXPECT_NEAR(through_face, 3.2485, 1e-4);
    EXPECT_NEAR(-deepest, through_face, 1e-12);
    EXPECT_NEAR(leaves_from, 29.03, 0.005);
    EXPECT_NEAR(enters_to, 71.97, 0.005);
    // psi is symmetric about the middle, so are the two ends of the current.
    EXPECT_NEAR(leaves_from + enters_to, 2.0 * middle, 2e-5);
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
        {.stretch = 1.0 / stretch},
    };
    for (const series_section& at : wrong) {
        const distance d = distance_to(at);
        EXPECT_TRUE(d.largest > largest_bound || d.rms > rms_bound)
            << "sides " << at.x0 << ", " << at.x1 << ", base " << at.depth << ", stretch " << at.stretch
            << ": largest " << d.largest << ", rms " << d.rms;
    }
}

// The grid-refinement study: the default section with every cell divided
// into R x R, solved directly (no iteration error), compared with the series
// at the cell centres every grid shares, those of R = 1. Away from the top
// corners the five-point equations are second order; at the corners the
// top's prescribed slope meets a side that admits none, the solution is not
// smooth there, and the largest difference, which lies there, falls more
// slowly.
struct refinement_error {
    double largest;   // over every shared centre
    double rms;       // over every shared centre
    double away;      // largest more than 10 unit columns from either side
    double at_corner; // at the centre (1, 1), beside the left corner
    double nearest;   // at the grid's own cell nearest that corner, which moves into it
};

refinement_error refinement_error_of(int refine)
{
    section_parameters p;
    p.refine = refine;
    section_grid g = make_section_grid(p);
    EXPECT_TRUE(solve_direct(g));
    const section_view v = view_of(g);
    refinement_error e{};
    double squares = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            // The unit grid's centre (i, j) is the fine centre (R i, R j - (R - 1) / 2).
            const double difference = std::fabs(v.at(refine * i, refine * j - (refine - 1) / 2) -
                                                analytic_head(series_section{}, j, i));
            squares += difference * difference;
            e.largest = std::max(e.largest, difference);
            if (j > 10 && j <= last_column - 10) {
                e.away = std::max(e.away, difference);
            }
            if (i == first_row && j == first_column) {
                e.at_corner = difference;
            }
        }
    }
    e.rms = std::sqrt(squares / unknowns);
    e.nearest = std::fabs(v.at(1, 1) - analytic_head(series_section{}, g.x(1), g.depth(1)));
    return e;
}

TEST(refinement, errors_fall_at_second_order_away_from_the_corners)
{
    const int refinements[] = {1, 3, 5, 7, 9};
    refinement_error errors[std::size(refinements)];
    std::printf(
        "   R      largest          rms         away    at (1, 1)      nearest   orders (largest, rms, away, "
        "nearest)\n");
    for (std::size_t k = 0; k < std::size(refinements); ++k) {
        errors[k] = refinement_error_of(refinements[k]);
        std::printf("%4d  %11.4e  %11.4e  %11.4e  %11.4e  %11.4e", refinements[k], errors[k].largest,
                    errors[k].rms, errors[k].away, errors[k].at_corner, errors[k].nearest);
        if (k > 0) {
            const double ratio = std::log(static_cast<double>(refinements[k]) / refinements[k - 1]);
            std::printf("   %5.2f %5.2f %5.2f %5.2f",
                        std::log(errors[k - 1].largest / errors[k].largest) / ratio,
                        std::log(errors[k - 1].rms / errors[k].rms) / ratio,
                        std::log(errors[k - 1].away / errors[k].away) / ratio,
                        std::log(errors[k - 1].nearest / errors[k].nearest) / ratio);
        }
        std::printf("\n");
    }
    const auto order = [&](std::size_t k, double refinement_error::*of) {
        return std::log(errors[k - 1].*of / errors[k].*of) /
               std::log(static_cast<double>(refinements[k]) / refinements[k - 1]);
    };
    for (std::size_t k = 1; k < std::size(refinements); ++k) {
        EXPECT_LT(errors[k].largest, errors[k - 1].largest) << refinements[k];
        // At the shared centres, away from the corners and beside them alike.
        for (double refinement_error::*of : {&refinement_error::largest, &refinement_error::rms,
                                             &refinement_error::away, &refinement_error::at_corner}) {
            EXPECT_GT(order(k, of), 1.85) << refinements[k];
            EXPECT_LT(order(k, of), 2.05) << refinements[k];
        }
        // The cell nearest a corner moves into it as the grid refines: there
        // the solution is not smooth and the order is one.
        EXPECT_GT(order(k, &refinement_error::nearest), 0.95) << refinements[k];
        EXPECT_LT(order(k, &refinement_error::nearest), 1.05) << refinements[k];
    }
    // The worst shared centre is beside a top corner on every grid, the left
    // or, antisymmetric to it and alike but for rounding, the right.
    for (const refinement_error& e : errors) {
        EXPECT_NEAR(e.largest, e.at_corner, 1e-9 * e.largest);
    }
}

} // namespace
} // namespace aquifer2d
