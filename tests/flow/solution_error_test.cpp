// How far heads are from the solution: the residual, the error the sweeps
// leave, and the least error of any heads.
#include "flow/solution_error.hpp"

#include "flow/darcy_flow.hpp"
#include "flow/direct_solver.hpp"
#include "flow/relaxation.hpp"
#include "flow/section.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace aquifer2d {
namespace {

struct solved_pair {
    section_grid swept;
    section_grid direct;
    sweep_outcome outcome;
};

// A section swept to its tolerance (within a bound, so that a solver that
// never converges fails at once) and solved directly.
solved_pair solve_both(const section_parameters& p)
{
    solved_pair s{make_section_grid(p), make_section_grid(p), {}};
    s.outcome = solve_literal(s.swept, 200000, no_progress);
    EXPECT_TRUE(s.outcome.converged) << "no convergence in " << s.outcome.sweeps << " sweeps";
    EXPECT_TRUE(solve_direct(s.direct));
    return s;
}

section_parameters with(void (*set)(section_parameters&))
{
    section_parameters p;
    set(p);
    return p;
}

struct swept_case {
    std::string name;
    section_parameters section;
    double most_over; // the most the estimate may be above the true error
};

// Sections the sweeps solve in many ways: fast and slow contraction, over-
// and under-relaxed, refined and hilly, and one whose sweeps stop far from
// the solution on a small sum of corrections.
const std::vector<swept_case> swept_cases = {
    {"default", {}, 4.0},
    {"kx_10", with([](section_parameters& p) { p.kx = 10.0; }), 4.0},
    {"omega_1_5", with([](section_parameters& p) { p.kx = 10.0, p.omega = 1.5; }), 4.0},
    // Beyond the best factor the sweeps' error oscillates as it shrinks,
    // and the estimate from its corrections is the rougher.
    {"omega_1_99", with([](section_parameters& p) { p.kx = 10.0, p.omega = 1.99; }), 200.0},
    {"hilly", with([](section_parameters& p) { p.relief = 0.2, p.wavelength = 20.0; }), 4.0},
    {"refined", with([](section_parameters& p) { p.columns = 20, p.rows = 4, p.refine = 3; }), 4.0},
    {"stopped_early", with([](section_parameters& p) { p.kx = 1.0, p.ky = 100.0; }), 4.0},
    // Heads on the sides and the base, recharge, layers and lenses: the
    // flows through the heads' faces are estimated as the top's are.
    {"side_heads", with([](section_parameters& p) { p.kx = 10.0, p.left_head = 0.2, p.right_head = 1.5; }),
     4.0},
    // A head on the right side alone: its flow's error is that of the
    // right edge column's cells, not of the closed left side's.
    {"right_head_alone",
     with([](section_parameters& p) { p.kx = 10.0, p.top_step = 0.0, p.right_head = 1.5; }), 4.0},
    {"base_head_under_layers", with([](section_parameters& p) {
         p.kx = 10.0, p.top_step = 0.02, p.base_head = 0.7;
         p.zones = {{-1e300, 1e300, 2.5, 5.5, 1.0, 0.05}, {-1e300, 1e300, 5.5, 1e300, 30.0, 3.0}};
     }),
     4.0},
    {"recharge_between_rivers", with([](section_parameters& p) {
         p.columns = 40, p.rows = 4, p.refine = 3, p.kx = 5.0;
         p.recharge = 1e-3, p.left_head = 0.0, p.right_head = 0.5;
         p.zones = {{15.0, 25.0, 1.0, 3.0, 0.05, 0.01}};
     }),
     4.0},
    {"lens", with([](section_parameters& p) {
         p.kx = 10.0, p.zones = {{40.0, 60.0, 2.0, 6.0, 0.01, 0.001}};
     }),
     4.0},
    {"water_table_over_a_base_head", with([](section_parameters& p) {
         p.kx = 10.0, p.columns = 50, p.base_head = 1.2;
         p.water_table = {{0.0, 1.0}, {20.0, 3.0}, {51.0, 0.5}};
     }),
     4.0},
};

// What the sweeps' heads leave the flows through the heads of the sides
// and the base off by, all together: the difference from the direct
// solution's, face by face.
double boundary_flow_error(const section_grid& swept, const section_grid& direct)
{
    const section_view s = view_of(swept);
    const section_view d = view_of(direct);
    double error = 0.0;
    for (int i = first_row; i <= swept.solved_rows; ++i) {
        for (const int j : {0, swept.columns}) {
            const bool head = j == 0 ? swept.left.prescribed : swept.right.prescribed;
            error += head ? std::fabs(face_flow_x(swept, s, i, j) - face_flow_x(direct, d, i, j)) : 0.0;
        }
    }
    for (int j = first_column; j <= swept.columns && swept.base.prescribed; ++j) {
        const int n = swept.solved_rows;
        error += std::fabs(face_flow_z(swept, s, n, j) - face_flow_z(direct, d, n, j));
    }
    return error;
}

// A case by its name in the test's listing.
void PrintTo(const swept_case& c, std::ostream* out)
{
    *out << c.name;
}

class each_swept_section : public ::testing::TestWithParam<swept_case> {};

// The estimate bounds the true error of every column's flow through the top,
// the difference from the direct solution's, and of the flows through the
// heads of the sides and the base, and is no more than a small factor above
// either in all: an estimate that is never small, or that misses the error,
// would fail here.
TEST_P(each_swept_section, estimate_bounds_the_error_of_the_flows)
{
    const solved_pair s = solve_both(GetParam().section);
    const sweep_error estimate = estimate_sweep_error(s.swept, s.swept.sweeps, view_of(s.swept));
    const water_budget swept = compute_budget(s.swept, view_of(s.swept));
    const water_budget exact = compute_budget(s.direct, view_of(s.direct));
    double true_error = 0.0;
    for (std::size_t j = first_column; j < swept.top.size(); ++j) {
        const double error = std::fabs(swept.top[j] - exact.top[j]);
        EXPECT_LE(error, estimate.top[j]) << "column " << j;
        true_error += error;
    }
    EXPECT_GT(estimate.contraction, 0.5);
    EXPECT_LT(estimate.contraction, 1.0);
    EXPECT_LE(total_error(estimate.top), GetParam().most_over * true_error);
    // The same for the flows through the heads of the sides and the base,
    // none where all are closed.
    const double boundary_error = boundary_flow_error(s.swept, s.direct);
    EXPECT_LE(boundary_error, estimate.boundaries);
    EXPECT_LE(estimate.boundaries, GetParam().most_over * boundary_error);
}

INSTANTIATE_TEST_SUITE_P(solution_error, each_swept_section, ::testing::ValuesIn(swept_cases),
                         [](const auto& c) { return c.param.name; });

// Heads right to their rounding do not contract any more under the sweeps:
// what the sweeps still move them is rounding, bounded, never an error
// without end. Over-relaxation stretches it most near omega = 2.
TEST(solution_error, heads_at_their_rounding_have_a_rounding_error)
{
    for (const double omega : {1.0, 1.8, 1.99}) {
        section_parameters p;
        p.omega = omega;
        section_grid g = make_section_grid(p);
        ASSERT_TRUE(solve_direct(g));
        for (int k = 0; k < 100; ++k) {
            relax_sweep(g);
        }
        const sweep_error estimate = estimate_sweep_error(g, g.sweeps, view_of(g));
        const water_budget budget = compute_budget(g, view_of(g));
        EXPECT_LT(total_error(estimate.top), 1e-11 * budget.inflow) << "omega " << omega;
    }
}

// A level section of conductances 4 along rows and 0.5 across them, with
// the head of cell (5, 50) raised by d.
constexpr double d = 0x1p-3;

section_grid one_raised_head()
{
    section_parameters p;
    p.top_step = 0.0;
    p.kx = 4.0;
    p.ky = 0.5;
    section_grid g = make_section_grid(p);
    g.row(5)[50] = d;
    return g;
}

// Each face's term counts once, with the neighbour's weight: a head raised
// by d in the middle of the section leaves -2 (ax + ay) d in its own
// equation and ax d or ay d in each neighbour's, exactly for a level top.
TEST(solution_error, cell_residual_weighs_each_open_face)
{
    section_grid g = one_raised_head();
    const section_view h = view_of(g);
    EXPECT_EQ(cell_residual(g, h, 5, 50), -2.0 * (4.0 + 0.5) * d);
    EXPECT_EQ(cell_residual(g, h, 5, 49), 4.0 * d);
    EXPECT_EQ(cell_residual(g, h, 5, 51), 4.0 * d);
    EXPECT_EQ(cell_residual(g, h, 4, 50), 0.5 * d);
    EXPECT_EQ(cell_residual(g, h, 6, 50), 0.5 * d);
    EXPECT_EQ(cell_residual(g, h, 5, 52), 0.0);
    // At a closed side and base the face is absent, not a neighbour of 0.
    g.row(5)[50] = 0.0;
    g.row(9)[1] = d;
    EXPECT_EQ(cell_residual(g, view_of(g), 9, 1), -(4.0 + 0.5) * d);
}

// Sweeps that hardly move the heads shrink their sums by less than the sums'
// own rounding: no contraction is measured, and the error is not bounded.
// Sweeps that move nothing at all look like a fixed point to the estimate;
// the residual, the flow the heads leave unbalanced, shows them unsolved.
TEST(solution_error, sweeps_that_hardly_move_have_no_bounded_error)
{
    section_parameters p;
    p.omega = 1e-30;
    section_grid g = make_section_grid(p);
    relax_sweep(g);
    const sweep_error estimate = estimate_sweep_error(g, g.sweeps, view_of(g));
    EXPECT_FALSE(estimate.at_rounding);
    EXPECT_TRUE(std::isinf(total_error(estimate.top)));

    p.omega = 4.9e-324;
    section_grid still = make_section_grid(p);
    EXPECT_EQ(relax_sweep(still), 0.0);
    const double flow = compute_budget(still, view_of(still)).inflow;
    EXPECT_GE(total_residual(still, view_of(still)), flow);
}

// The flow the heads leave unbalanced, cell by cell: a head raised by d in
// a level section leaves 2 (4 + 0.5) d in its own cell and 4 d, 4 d, 0.5 d
// and 0.5 d in its neighbours', which cancel in IN - OUT but not here.
TEST(solution_error, total_residual_adds_what_each_cell_leaves)
{
    section_grid g = one_raised_head();
    EXPECT_EQ(total_residual(g, view_of(g)), 18.0 * d);
    EXPECT_EQ(compute_budget(g, view_of(g)).imbalance, 0.0);
}

// In twice a double's precision: a difference of heads that does not round
// exactly is carried whole, so that the terms' cancellation leaves the
// exact residual, 2^-60 - 2^-53, where doubles alone would give -2^-53.
TEST(solution_error, cell_residual_carries_what_rounding_drops)
{
    section_parameters p;
    p.kx = 1.0;
    p.top_step = 0.0;
    section_grid g = make_section_grid(p);
    g.row(5)[50] = 1.0;
    g.row(4)[50] = 1.0 + 0x1p-52;
    g.row(6)[50] = 1.0 - 0x1p-53;
    g.row(5)[49] = 0x1p-60;
    g.row(5)[51] = 2.0 - 0x1p-52;
    EXPECT_EQ(cell_residual(g, view_of(g), 5, 50), 0x1p-60 - 0x1p-53);
}

// Integers of 128 bits, which GCC and Clang have on every 64-bit target.
__extension__ typedef __int128 wide_integer;

// a * b - product exactly, by integers: the factors' 53-bit significands,
// their product in 106 bits, less the rounded product's significand at the
// same scale; for a normal product, whose error is a double.
double error_by_integers(double a, double b, double product)
{
    int a_exponent = 0;
    int b_exponent = 0;
    int p_exponent = 0;
    const auto significand = [](double x, int& exponent) {
        return static_cast<std::int64_t>(std::ldexp(std::frexp(x, &exponent), 53));
    };
    const wide_integer exact =
        static_cast<wide_integer>(significand(a, a_exponent)) * significand(b, b_exponent);
    const wide_integer rounded = significand(product, p_exponent);
    const int scale = a_exponent + b_exponent - 106;
    const wide_integer difference = exact - (rounded << (p_exponent - 53 - scale));
    return std::ldexp(static_cast<double>(difference), scale);
}

// The product's error without a fused multiply-add is exact, bit for bit,
// on every target (a check against the library's std::fma would fail where
// that library rounds it wrongly): factors of every scale and sign, of full
// and of short significands (whose error is zero), and those beyond the
// range in which Dekker's halves are exact, up to overflow and down to
// products near the least normal double.
TEST(solution_error, product_error_is_exact)
{
    const auto exact = [](double a, double b) {
        const double product = a * b;
        const double error = product_error(a, b, product);
        const double expected = error_by_integers(a, b, product);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(error), std::bit_cast<std::uint64_t>(expected))
            << a << " * " << b << ": " << error << " against " << expected;
    };
    const std::vector<double> edges = {1.0,
                                       -1.0,
                                       1.0 / 3.0,
                                       0x1p500,
                                       0x1p501,
                                       0x1p-500,
                                       0x1p-501,
                                       0x1p900,
                                       -0x1p-900,
                                       1e300,
                                       -1e-300,
                                       0.1,
                                       0x1.fffffffffffffp511,
                                       0x1.0000000000001p-511,
                                       7.0 / 3.0,
                                       1e-200};
    for (const double a : edges) {
        for (const double b : edges) {
            if (std::isfinite(a * b) && std::fabs(a * b) >= 0x1p-1021) {
                exact(a, b);
            }
        }
    }
    std::mt19937_64 random(20261221);
    std::uniform_real_distribution<double> significand(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-1000, 1000);
    for (int k = 0; k < 200000; ++k) {
        const double a = std::ldexp(significand(random), exponent(random)) * (k % 2 == 0 ? 1.0 : -1.0);
        const double b = std::ldexp(significand(random), exponent(random) / 2) * (k % 3 == 0 ? -1.0 : 1.0);
        if (std::isfinite(a * b) && std::fabs(a * b) >= 0x1p-1021) {
            exact(a, b);
        }
    }
    // A zero factor: +0, as the fused operation gives it.
    for (const double x : {0.0, -0.0}) {
        for (const double y : {1.0, -1.0, 0x1p1000, -0x1p-1000, 0.0, -0.0}) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(product_error(x, y, x * y)),
                      std::bit_cast<std::uint64_t>(0.0));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(product_error(y, x, y * x)),
                      std::bit_cast<std::uint64_t>(0.0));
        }
    }
}

// A row's residuals in one pass are cell_residual's, bit for bit, at every
// kind of edge: closed and head sides, a top of heads and of recharge, a
// closed base and one of heads, layers, one, two and an odd number of
// columns (whose last cell is no pair's, and whose stale ghost cells beyond
// a closed side no cell reads); the heads off the solution by a different
// amount in every cell. Where a product's halves would not be exact, a head
// difference or a conductance beyond the range of Veltkamp's split, in one
// cell of a pair only, the row is taken cell by cell.
TEST(solution_error, row_residuals_are_each_cells)
{
    struct row_case {
        std::string name;
        section_parameters section;
        void (*adjust)(const section_view&) = nullptr; // after the random heads
    };
    const std::vector<row_case> cases = {
        {"default", {}},
        {"side_heads", with([](section_parameters& p) { p.left_head = 0.2, p.right_head = 1.5; })},
        {"recharge_base_head",
         with([](section_parameters& p) { p.recharge = 1e-3, p.base_head = 0.7, p.right_head = 0.5; })},
        {"layers", with([](section_parameters& p) {
             p.refine = 3;
             p.zones = {{-1e300, 1e300, 2.5, 5.5, 1.0, 0.05}, {30.0, 60.0, 5.5, 1e300, 30.0, 3.0}};
         })},
        {"one_column", with([](section_parameters& p) { p.columns = 1, p.left_head = 1.0; })},
        {"two_columns",
         with([](section_parameters& p) { p.columns = 2, p.recharge = 1e-3, p.left_head = 0.0; })},
        {"odd_columns", with([](section_parameters& p) { p.columns = 7; })},
        {"odd_columns_side_heads",
         with([](section_parameters& p) { p.columns = 5, p.left_head = 0.2, p.right_head = 1.5; })},
        // Columns 2 and 3 make the one pair: the head under cell (2, 3) and
        // over cell (4, 3) is far beyond 2^500, those under and over cell 2
        // are not.
        {"a_head_beyond_the_split_in_one_cell_of_a_pair", with([](section_parameters& p) { p.columns = 4; }),
         [](const section_view& h) { h.row(3)[3] = 0x1p1000; }},
        {"conductances_beyond_the_split",
         with([](section_parameters& p) { p.columns = 4, p.kx = p.ky = 1e302; })},
    };
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> head(-2.0, 2.0);
    for (const row_case& c : cases) {
        section_grid g = make_section_grid(c.section);
        const section_view h = view_of(g);
        for (int i = first_row; i <= h.solved_rows; ++i) {
            for (int j = first_column; j <= h.columns; ++j) {
                h.row(i)[j] = head(random);
            }
        }
        if (c.adjust != nullptr) {
            c.adjust(h);
        }
        std::vector<double> residuals(static_cast<std::size_t>(h.columns));
        for (int i = first_row; i <= h.solved_rows; ++i) {
            row_residuals(g, h, i, residuals.data());
            for (int j = first_column; j <= h.columns; ++j) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(residuals[static_cast<std::size_t>(j - 1)]),
                          std::bit_cast<std::uint64_t>(cell_residual(g, h, i, j)))
                    << c.name << " cell (" << i << ", " << j << ")";
            }
        }
    }
}

// Heads of zero but one, or all zero under a recharged top: no equation
// has two terms, so each cell's residual is as large as its weighted heads
// and the relative residual is one, whichever cell is raised, a cell of a
// pair or one taken alone, and whatever the edges.
TEST(solution_error, relative_residual_weighs_every_term)
{
    struct single_term_case {
        std::string name;
        section_parameters section;
    };
    const std::vector<single_term_case> cases = {
        {"closed", with([](section_parameters& p) { p.columns = 5, p.rows = 3, p.top_step = 0.0; })},
        {"heads_of_zero", with([](section_parameters& p) {
             p.columns = 6, p.rows = 3, p.top_step = 0.0, p.left_head = p.right_head = p.base_head = 0.0;
         })},
        {"layers", with([](section_parameters& p) {
             p.columns = 7, p.rows = 3, p.refine = 2, p.top_step = 0.0, p.right_head = 0.0;
             p.zones = {{-1e300, 1e300, 1.5, 1e300, 30.0, 3.0}};
         })},
        {"recharge", with([](section_parameters& p) {
             p.columns = 5, p.rows = 3, p.recharge = 1e-3, p.left_head = p.right_head = 0.0;
         })},
    };
    constexpr double eps = std::numeric_limits<double>::epsilon();
    for (const single_term_case& c : cases) {
        section_grid g = make_section_grid(c.section);
        const section_view h = view_of(g);
        for (int i = top_row; i <= h.solved_rows + 1; ++i) {
            std::fill(h.row(i), h.row(i) + h.columns + 2, 0.0);
        }
        if (g.recharged) {
            EXPECT_NEAR(relative_residual(g, h), 1.0, 4.0 * eps) << c.name;
            continue;
        }
        for (int i = first_row; i <= h.solved_rows; ++i) {
            for (int j = first_column; j <= h.columns; ++j) {
                h.row(i)[j] = 1.0;
                EXPECT_NEAR(relative_residual(g, h), 1.0, 4.0 * eps)
                    << c.name << " cell (" << i << ", " << j << ")";
                h.row(i)[j] = 0.0;
            }
        }
    }
}

// Every cell counts: one cell off its equation anywhere, the last column's
// or the last row's too, shows in the relative residual; a NaN anywhere in
// rows 0..n is found.
TEST(solution_error, every_cell_is_checked)
{
    section_parameters p;
    p.columns = 5;
    p.rows = 3;
    p.top_step = 0.0;
    const section_grid level = make_section_grid(p);
    EXPECT_EQ(relative_residual(level, view_of(level)), 0.0);
    EXPECT_TRUE(all_finite(view_of(level)));
    for (const auto& [i, j] : {std::pair{1, 1}, {3, 5}, {2, 5}, {3, 1}}) {
        section_grid g = level;
        g.row(i)[j] = 1.0;
        EXPECT_GT(relative_residual(g, view_of(g)), 0.1) << i << ", " << j;
    }
    for (const auto& [i, j] : {std::pair{0, 1}, {0, 5}, {3, 5}, {3, 1}, {2, 3}}) {
        section_grid g = level;
        g.row(i)[j] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_FALSE(all_finite(view_of(g))) << i << ", " << j;
    }
    // The ghost cells are no heads of the section.
    section_grid g = level;
    g.row(4)[3] = g.row(2)[0] = g.row(2)[6] = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(all_finite(view_of(g)));
}

// No column's flow is known better than its heads: a few units of the last
// place of both, the top's and the first row's, times the top face's
// conductance.
TEST(solution_error, top_flow_rounding_takes_both_heads)
{
    section_parameters p;
    p.columns = 3;
    p.rows = 2;
    p.ky = 2.0;
    p.top_step = 0.0;
    section_grid g = make_section_grid(p);
    g.row(0)[1] = 1.0;
    g.row(1)[2] = -2.0;
    g.row(0)[3] = 1.0;
    g.row(1)[3] = 1.0;
    const std::vector<double> rounding = top_flow_rounding(g, view_of(g));
    constexpr double unit = std::numeric_limits<double>::epsilon() / 2.0;
    EXPECT_EQ(rounding[1], 4.0 * unit * 1.0 * 2.0);
    EXPECT_EQ(rounding[2], 4.0 * unit * 2.0 * 2.0);
    EXPECT_EQ(rounding[3], 4.0 * unit * 2.0 * 2.0);
}

// The same for each face of a prescribed head on a side or the base: the
// last place of the head and of the cell's, times the face's conductance.
TEST(solution_error, head_face_rounding_takes_both_heads)
{
    section_parameters p;
    p.columns = 2;
    p.rows = 1;
    p.kx = 1.0;
    p.ky = 1.0;
    p.top_step = 0.0;
    p.left_head = 3.0;
    p.base_head = -0.5;
    section_grid g = make_section_grid(p);
    ASSERT_EQ(g.solved_rows, 1);
    g.row(1)[1] = -1.0;
    g.row(1)[2] = 2.0;
    constexpr double unit = std::numeric_limits<double>::epsilon() / 2.0;
    // Faces of conductance 2: the left one's heads 3 and 1, the base's 0.5
    // and 1, then 0.5 and 2.
    EXPECT_EQ(head_face_rounding(g, view_of(g)),
              4.0 * unit * ((3.0 + 1.0) * 2.0 + (0.5 + 1.0) * 2.0 + (0.5 + 2.0) * 2.0));
}

// A top of recharge is a term of the first row's equations: heads not yet
// moved from zero leave all of it unbalanced, a relative residual of 1.
TEST(solution_error, heads_that_never_moved_leave_the_whole_recharge_unbalanced)
{
    section_parameters p;
    p.columns = 3;
    p.rows = 2;
    p.recharge = 1e-3;
    p.left_head = 0.0;
    const section_grid g = make_section_grid(p);
    EXPECT_EQ(relative_residual(g, view_of(g)), 1.0);
    EXPECT_EQ(cell_residual(g, view_of(g), first_row, 2), g.top_inflow);
}

// A residual taken in doubles alone is the rounding of terms kx / ky times
// the vertical ones; twice the precision sees the direct solution's own,
// at rounding level whatever the ratio.
TEST(solution_error, the_direct_solution_leaves_a_residual_at_rounding_level)
{
    for (const double kx : {1e-10, 1.0, 100.0, 1e13, 1e14}) {
        section_parameters p;
        p.kx = kx;
        section_grid g = make_section_grid(p);
        ASSERT_TRUE(solve_direct(g));
        EXPECT_LT(relative_residual(g, view_of(g)), 1e-15) << "kx " << kx;
    }
}

} // namespace
} // namespace aquifer2d
