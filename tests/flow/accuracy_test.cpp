// How far the converged heads are from the solutions they approximate. The
// sweeps stop when one sweep's corrections sum below the tolerance, not when
// the heads are exact: the same equations, solved directly by a sparse LU
// factorisation, tell how much is left (the iteration error). The equations
// themselves approximate the continuous flow problem, whose series solution
// tells how far the grid is from the physics (the discretisation error).
#include "flow/darcy_flow.hpp"
#include "flow/grid.hpp"
#include "flow/relaxation.hpp"
#include "output/fields.hpp"
#include "support/direct_solution.hpp"
#include "support/support.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

namespace aquifer2d {
namespace {

using testing::direct_heads;
using testing::unknown;
using testing::unknowns;

// The threshold the sweeps stop at, written out: a bound derived from the
// program's own constant would move with it, and pass a looser one.
constexpr double stopping_threshold = 0.0001;

double largest_difference(const Eigen::VectorXd& exact)
{
    double largest = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            largest = std::max(largest, std::fabs(head[i][j] - exact[unknown(i, j)]));
        }
    }
    return largest;
}

class converged_heads : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testing::reset_problem();
        // The last two sums tell how fast the corrections still shrink, the
        // last sweep how far a single cell still moves.
        double before_last = 0.0;
        for (int sweep = 1;; ++sweep) {
            ASSERT_LT(sweep, 5000) << "no convergence";
            double previous[grid_rows][grid_columns];
            std::copy(&head[0][0], &head[0][0] + grid_rows * grid_columns, &previous[0][0]);
            const double sum = relax_sweep();
            if (converged(sum)) {
                last_sum = sum;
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
    }
    static inline double last_sum = 0.0;
    static inline double last_largest_correction = 0.0;
    static inline double contraction = 0.0;

    // Once the corrections shrink by a steady factor r per sweep, what the
    // sweeps would still change adds up to the last change times r / (1 - r):
    // for one cell, from its last correction; for all of them together, from
    // the last sum, which the stopping rule keeps below the tolerance.
    static double tail(double last) { return last * contraction / (1.0 - contraction); }
    static inline Eigen::VectorXd exact;
};

TEST_F(converged_heads, lie_within_the_bound_the_stopping_rule_leaves)
{
    ASSERT_GT(contraction, 0.99);
    ASSERT_LT(contraction, 1.0);
    const double largest = largest_difference(exact);
    // What the stopping rule itself guarantees: all that is left to change
    // sums to less than the tolerance's tail, and so does any one cell.
    EXPECT_LT(largest, tail(stopping_threshold));
    // What this run leaves, in absolute terms: the largest cell 8.0e-5 from
    // its exact head. A looser stopping rule stops sooner, further off.
    EXPECT_GT(largest, 7.9e-5);
    EXPECT_LT(largest, 8.1e-5);
    // Sharper: the slowest mode is all that is left, so each cell is about
    // its own tail away from the exact head, the largest one included.
    const double estimate = tail(last_largest_correction);
    EXPECT_GT(largest, 0.9 * estimate);
    EXPECT_LT(largest, 1.1 * estimate);

    int third_decimal_differs = 0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            third_decimal_differs +=
                std::round(head[i][j] * 1000.0) != std::round(exact[unknown(i, j)] * 1000.0);
        }
    }
    RecordProperty("largest_difference", std::to_string(largest));
    RecordProperty("third_decimal_differs", third_decimal_differs);
    std::printf("largest difference %.3g (bound %.3g, estimate %.3g); %d of %d cells differ in the third "
                "decimal\n",
                largest, tail(stopping_threshold), estimate, third_decimal_differs, unknowns);
}

// The comparison has teeth: the exact solution of a problem with the weights
// swapped or with an open base lies far outside the bound.
TEST_F(converged_heads, tell_a_wrong_weight_or_boundary_apart)
{
    EXPECT_GT(largest_difference(direct_heads({ay, ax, true})), 5.0 * tail(stopping_threshold));
    EXPECT_GT(largest_difference(direct_heads({ax, ay, false})), 5.0 * tail(stopping_threshold));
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

struct section {
    double x0 = 0.5;    // the left no-flow side
    double x1 = 100.5;  // the right one
    double depth = 9.5; // the base
    double stretch = aquifer2d::stretch;
};

// What the grid may differ from the series by: the largest difference is
// 2.4e-3 and the root mean square 4.8e-4 (README, accuracy).
constexpr double largest_bound = 3e-3;
constexpr double rms_bound = 6e-4;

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
// shrink at least as exp(-a z) / n^2, no longer change the sum.
template <class Term>
double odd_series(const section& at, double z, Term term)
{
    const double length = at.x1 - at.x0;
    double sum = 0.0;
    for (int n = 1; n < 2'000'000; n += 2) {
        const double wave = n * std::numbers::pi / length;
        const double weight = 4.0 * top_step * length / ((n * std::numbers::pi) * (n * std::numbers::pi));
        sum += term(n, weight, wave * at.stretch);
        if (weight * std::exp(-wave * at.stretch * z) < 1e-19) {
            break;
        }
    }
    return sum;
}

double analytic_head(const section& at, double x, double z)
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
double analytic_recharge(const section& at, double z)
{
    return ky * at.stretch * odd_series(at, z, [&](int n, double weight, double a) {
               return (n % 4 == 1 ? weight : -weight) * sinh_ratio(a, at.depth, z);
           });
}

struct distance {
    double largest;
    double rms;
    int largest_i;
    int largest_j;
};

distance distance_to(const section& at)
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
    const section at;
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
    const distance d = distance_to(section{});
    int third_decimal_differs = 0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            third_decimal_differs += printed(head[i][j]) != printed(analytic_head(section{}, j * dx, i * dy));
        }
    }
    const double inflow = compute_budget(head).recharge;
    const double analytic_face = analytic_recharge(section{}, 0.5 * dy);
    const double analytic_top = analytic_recharge(section{}, 0.0);
    std::printf("analytic: largest difference %.3g at (%d, %d), rms %.3g; %d of %d cells differ in the third "
                "decimal\n"
                "recharge %.9f, analytic through depth 0.5 %.9f, through the top %.9f\n",
                d.largest, d.largest_i, d.largest_j, d.rms, third_decimal_differs, unknowns, inflow,
                analytic_face, analytic_top);
    EXPECT_LT(d.largest, largest_bound);
    EXPECT_LT(d.rms, rms_bound);
    // The worst cells are the top corners, where the top's prescribed slope
    // meets a side that admits none.
    EXPECT_EQ(d.largest_i, first_row);
    EXPECT_TRUE(d.largest_j == first_column || d.largest_j == last_column) << d.largest_j;
    // The flow through the face at depth 0.5, which is what the grid's top
    // flow stands for, within a thousandth.
    EXPECT_NEAR(inflow, analytic_face, 1e-3 * analytic_face);
}

// The bounds have teeth: the series for a base at depth 10 instead of 9.5,
// for sides at 0 and 101 instead of 0.5 and 100.5, or for the conductivities
// swapped lies outside them.
TEST_F(converged_heads, are_far_from_a_misplaced_boundary_or_a_wrong_weight)
{
    const section wrong[] = {
        {.depth = 10.0},
        {.x0 = 0.0, .x1 = 101.0},
        {.x0 = 0.0, .x1 = 101.0, .depth = 10.0},
        {.stretch = 1.0 / stretch},
    };
    for (const section& at : wrong) {
        const distance d = distance_to(at);
        EXPECT_TRUE(d.largest > largest_bound || d.rms > rms_bound)
            << "sides " << at.x0 << ", " << at.x1 << ", base " << at.depth << ", stretch " << at.stretch
            << ": largest " << d.largest << ", rms " << d.rms;
    }
}

} // namespace
} // namespace aquifer2d
