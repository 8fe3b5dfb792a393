#include "flow/darcy_flow.hpp"

#include "flow/direct_solver.hpp"

#include "flow/grid.hpp"
#include "flow/section.hpp"
#include "flow/sweep_pipeline.hpp"
#include "support/direct_solution.hpp"
#include "support/support.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace aquifer2d {
namespace {

using testing::bits;

// The residual of a cell's equation, with the mirrors taken from the grid's
// own edge cells: how much water the cell fails to balance.
double residual(const head_grid& h, int i, int j)
{
    const auto at = [&](int r, int c) {
        return h[std::min(r, last_row)][std::clamp(c, first_column, last_column)];
    };
    return ax * (at(i, j - 1) - 2.0 * at(i, j) + at(i, j + 1)) +
           ay * (at(i - 1, j) - 2.0 * at(i, j) + at(i + 1, j));
}

// Two grids to take the flow of: the exact solution of the discrete
// equations, and the grid the program's sweeps leave.
class flow_of : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testing::reset_problem();
        const auto heads = testing::direct_heads({ax, ay, true});
        ASSERT_EQ(heads.size(), testing::unknowns);
        testing::direct_grid(heads, direct);
        testing::recorded_solve recorded;
        solve(recorded.follow());
        std::copy(&head[0][0], &head[0][0] + grid_rows * grid_columns, &swept[0][0]);
    }
    static inline head_grid direct;
    static inline head_grid swept;
};

// Summing all cell equations, the horizontal terms and the base telescope
// away: what enters through the top leaves through the top.
TEST_F(flow_of, the_exact_discrete_solution_balances_and_hinges_halfway)
{
    const water_budget budget = compute_budget(fixed_section(), view_of(direct));
    EXPECT_GT(budget.recharge, 3.0);
    // To the rounding of the direct solve, some 1e-12: a millionth of a
    // millionth of what the sweeps leave (1.2e-3).
    EXPECT_NEAR(budget.imbalance, 0.0, 1e-11);
    EXPECT_NEAR(budget.percent_discrepancy, 0.0, 1e-9);
    // The top rises linearly, so the solution is antisymmetric about the
    // middle and q[51] = -q[50]: the interpolated sign change lies halfway.
    ASSERT_EQ(budget.hinges.size(), 1U);
    EXPECT_NEAR(budget.hinges[0], 50.5, 1e-9);
    for (std::size_t j = first_column; j <= last_column; ++j) {
        EXPECT_NEAR(budget.top[static_cast<std::size_t>(j)],
                    -budget.top[static_cast<std::size_t>(last_column + 1 - j)], 1e-13)
            << j;
    }
}

TEST_F(flow_of, the_closed_faces_carry_nothing)
{
    for (head_grid* h : {&direct, &swept}) {
        const water_budget budget = compute_budget(fixed_section(), view_of(*h));
        for (const water_budget::boundary_flow& b : {budget.left, budget.right, budget.base}) {
            EXPECT_EQ(bits(b.in), bits(0.0));
            EXPECT_EQ(bits(b.out), bits(0.0));
        }
        EXPECT_EQ(bits(budget.inflow), bits(budget.recharge));
        EXPECT_EQ(bits(budget.outflow), bits(budget.discharge));
    }
}

// The sweeps stop with the cells not quite balanced; what the top lets in
// beyond what it lets out is exactly what the cells fail to balance.
TEST_F(flow_of, the_swept_grid_is_out_of_balance_by_its_residuals)
{
    const water_budget budget = compute_budget(fixed_section(), view_of(swept));
    double residuals = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            residuals += residual(swept, i, j);
        }
    }
    EXPECT_GT(budget.imbalance, 0.0);
    EXPECT_NEAR(budget.imbalance, residuals / ay, 1e-8 * budget.imbalance);
    EXPECT_EQ(bits(budget.percent_discrepancy),
              bits(100.0 * budget.imbalance / ((budget.inflow + budget.outflow) / 2.0)));
    // The top's flow changes sign between columns 50 and 51, a little left of
    // halfway: where the line through their flows crosses zero, 50.493818 as
    // the budget prints it.
    ASSERT_EQ(budget.hinges.size(), 1U);
    EXPECT_EQ(bits(budget.hinges[0]), bits(0x1.93f356ac275c9p+5)) << budget.hinges[0];
}

// The heads with other values in every ghost cell, the side columns' and the
// row under the base.
void with_other_ghost_cells(const head_grid& heads, head_grid& altered)
{
    std::copy(&heads[0][0], &heads[0][0] + grid_rows * grid_columns, &altered[0][0]);
    for (int i = 0; i < grid_rows; ++i) {
        altered[i][0] = altered[i][last_column + 1] = 7.0;
    }
    for (int j = 0; j < grid_columns; ++j) {
        altered[bottom_row][j] = -3.0;
    }
}

// The stored ghost cells lag a sweep behind; the flow must not see them.
TEST_F(flow_of, ignores_what_the_ghost_cells_hold)
{
    head_grid altered;
    with_other_ghost_cells(swept, altered);
    const water_budget expected = compute_budget(fixed_section(), view_of(swept));
    const water_budget budget = compute_budget(fixed_section(), view_of(altered));
    EXPECT_EQ(bits(budget.imbalance), bits(expected.imbalance));
    for (const water_budget::boundary_flow& b : {budget.left, budget.right, budget.base}) {
        EXPECT_EQ(bits(b.in), bits(0.0));
        EXPECT_EQ(bits(b.out), bits(0.0));
    }
}

TEST_F(flow_of, the_stream_function_is_constant_on_the_closed_faces)
{
    for (head_grid* h : {&direct, &swept}) {
        const flow_field field = compute_field(fixed_section(), view_of(*h));
        const auto stream = [&](int i, int j) {
            return field.stream[static_cast<std::size_t>((i + 1) * (last_column + 1) + j)];
        };
        const water_budget budget = compute_budget(fixed_section(), view_of(*h));
        for (int i = top_row; i <= last_row; ++i) {
            EXPECT_EQ(bits(stream(i, 0)), bits(0.0)) << "left side, row " << i;
        }
        for (int j = 0; j <= last_column; ++j) {
            EXPECT_EQ(bits(stream(last_row, j)), bits(0.0)) << "base, column " << j;
        }
        // Along the top it adds up the top's flows: the least value is the
        // whole discharge, reached at the hinge, and the right end is IN - OUT.
        double least = 0.0;
        for (int j = 0; j <= last_column; ++j) {
            least = std::min(least, stream(top_row, j));
        }
        EXPECT_NEAR(least, -budget.discharge, 1e-13);
        EXPECT_NEAR(stream(top_row, last_column), budget.imbalance, 1e-13);
        // Down the right side it is what the cells below leave unbalanced:
        // IN - OUT less what the rows down to the corner's leave.
        double unbalanced = budget.imbalance;
        for (int i = first_row; i <= last_row; ++i) {
            for (int j = first_column; j <= last_column; ++j) {
                unbalanced -= residual(*h, i, j) * dx * dy;
            }
            EXPECT_NEAR(stream(i, last_column), unbalanced, 1e-12) << "right side, row " << i;
        }
    }
}

// Between two corners one above the other passes the horizontal flow of the
// face between them: the contours of the stream function are flow lines.
TEST_F(flow_of, the_stream_function_carries_the_horizontal_flow)
{
    const flow_field field = compute_field(fixed_section(), view_of(direct));
    const auto stream = [&](int i, int j) {
        return field.stream[static_cast<std::size_t>((i + 1) * (last_column + 1) + j)];
    };
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j < last_column; ++j) {
            EXPECT_NEAR(stream(i - 1, j) - stream(i, j), face_flow_x(fixed_section(), view_of(direct), i, j),
                        1e-12)
                << "(" << i << ", " << j << ")";
        }
    }
}

// Continued to the top, each value lies above the corner under it by half
// what passes between that corner and the one under it: the horizontal flow
// through the first solved row's face there, and what that row's cells left
// of it fail to balance. The left side stays zero.
TEST_F(flow_of, the_stream_function_reaches_the_top_with_the_first_rows_flow)
{
    for (head_grid* h : {&direct, &swept}) {
        std::vector<double> stream((last_row + 1) * (last_column + 1));
        compute_stream_function(fixed_section(), view_of(*h), stream.data());
        std::vector<double> top(last_column + 1);
        continue_stream_function_to_top(view_of(*h), stream.data(), top.data());
        EXPECT_EQ(bits(top[0]), bits(0.0));
        double unbalanced = 0.0;
        for (int j = first_column; j <= last_column; ++j) {
            unbalanced += residual(*h, first_row, j) * dx * dy;
            const double horizontal = face_flow_x(fixed_section(), view_of(*h), first_row, j);
            EXPECT_NEAR(top[static_cast<std::size_t>(j)] - stream[static_cast<std::size_t>(j)],
                        (horizontal + unbalanced) / 2.0, 1e-12)
                << "column " << j;
        }
    }
}

// The grid that reaches the closed faces: a cell's own head inside, the edge
// cell's on the sides and the base, whatever the stored ghost cells hold.
TEST_F(flow_of, heads_reach_the_closed_faces_from_the_edge_cells)
{
    head_grid altered;
    with_other_ghost_cells(swept, altered);
    const section_view h = view_of(altered);
    for (int i = top_row; i <= bottom_row; ++i) {
        for (int j = 0; j <= last_column + 1; ++j) {
            const double edge = swept[std::min(i, last_row)][std::clamp(j, first_column, last_column)];
            EXPECT_EQ(bits(head_reaching_faces(fixed_section(), h, i, j)), bits(edge))
                << "(" << i << ", " << j << ")";
        }
    }
}

// Under a level top nothing flows: a budget of zeros is in balance, with no
// hinge, rather than 0 / 0.
TEST(darcy_flow, a_level_section_is_in_balance)
{
    section_parameters p;
    p.columns = 10;
    p.rows = 2;
    p.top_step = 0.0;
    const section_grid g = make_section_grid(p);
    const water_budget budget = compute_budget(g, view_of(g));
    EXPECT_EQ(bits(budget.inflow), bits(0.0));
    EXPECT_EQ(bits(budget.percent_discrepancy), bits(0.0));
    EXPECT_TRUE(budget.hinges.empty());
    EXPECT_TRUE(budget.hinge_stretches.empty());
    EXPECT_EQ(budget.measurable_columns, 0);
}

// Where the top's flow changes sign, given each column's flow and error: a
// section of one solved row under a level top of zeros, whose row 1 holds
// minus the flows (ky = dx = dy = 1).
struct hinge_case {
    std::string name;
    std::vector<double> flows; // columns 1 ..
    double error;              // every column's
    std::vector<double> hinges;
    std::vector<std::pair<int, int>> stretches;
    int measurable;
    int leftmost; // the sign of the leftmost measurable flow
};

const std::vector<hinge_case> hinge_cases = {
    {"halfway", {-2.0, -1.0, 1.0, 2.0}, 0.0, {2.5}, {}, 4, -1},
    {"last_pair", {-1.0, 3.0}, 0.0, {1.25}, {}, 2, -1},
    {"first_pair", {3.0, -1.0, -1.0}, 0.0, {1.75}, {}, 3, 1},
    {"each_way", {1.0, -1.0, -1.0, 1.0}, 0.0, {1.5, 3.5}, {}, 4, 1},
    {"one_sign", {1.0, 2.0, 3.0}, 0.0, {}, {}, 3, 1},
    // An exact zero is no measurable flow, even with no error.
    {"exact_zero", {-1.0, 0.0, 1.0}, 0.0, {}, {{2, 2}}, 2, -1},
    {"within_error", {-1.0, -1e-12, 1e-12, 2e-12, 1.0}, 1e-9, {}, {{2, 4}}, 2, -1},
    // Noise that keeps the sign on both sides hides no hinge.
    {"noise_of_one_sign", {1.0, -1e-12, 1e-12, 1.0}, 1e-9, {}, {}, 2, 1},
    {"noise_at_the_ends", {1e-12, -1.0, 1.0, -1e-12}, 1e-9, {2.5}, {}, 2, -1},
    {"all_noise", {1e-12, -1e-12}, 1e-9, {}, {}, 0, 0},
    // A level top: no flow, and none of it measurable, even with no error.
    {"level", {0.0, 0.0, 0.0}, 0.0, {}, {}, 0, 0},
};

// A case by its name in the test's listing.
void PrintTo(const hinge_case& c, std::ostream* out)
{
    *out << c.name;
}

class each_top : public ::testing::TestWithParam<hinge_case> {};

TEST_P(each_top, hinges_lie_between_measurable_flows_of_opposite_signs)
{
    const hinge_case& c = GetParam();
    section_parameters p;
    p.columns = static_cast<int>(c.flows.size());
    p.rows = 1;
    p.top_step = 0.0;
    section_grid g = make_section_grid(p);
    for (int j = first_column; j <= g.columns; ++j) {
        g.row(first_row)[j] = -c.flows[static_cast<std::size_t>(j - 1)];
    }
    const std::vector<double> error(c.flows.size() + 1, c.error);
    const water_budget budget = compute_budget(g, view_of(g), error);
    ASSERT_EQ(budget.hinges.size(), c.hinges.size());
    for (std::size_t k = 0; k < c.hinges.size(); ++k) {
        EXPECT_EQ(bits(budget.hinges[k]), bits(c.hinges[k])) << budget.hinges[k];
    }
    ASSERT_EQ(budget.hinge_stretches.size(), c.stretches.size());
    for (std::size_t k = 0; k < c.stretches.size(); ++k) {
        EXPECT_EQ(budget.hinge_stretches[k].first, c.stretches[k].first);
        EXPECT_EQ(budget.hinge_stretches[k].last, c.stretches[k].second);
    }
    EXPECT_EQ(budget.measurable_columns, c.measurable);
    EXPECT_EQ(leftmost_top_flow_sign(budget), c.leftmost);
    EXPECT_EQ(budget.leftmost_sign, c.leftmost);
}

INSTANTIATE_TEST_SUITE_P(darcy_flow, each_top, ::testing::ValuesIn(hinge_cases),
                         [](const auto& each) { return each.param.name; });

// Without an error of its own, a budget takes the heads' rounding: flows
// of rounding size in the middle of a long section, where by antisymmetry
// the hinge lies, are noise and are not taken for hinges.
TEST(darcy_flow, rounding_noise_makes_no_hinge)
{
    section_parameters p;
    p.columns = 2000;
    p.rows = 3;
    section_grid g = make_section_grid(p);
    ASSERT_TRUE(solve_direct(g));
    const water_budget budget = compute_budget(g, view_of(g));
    EXPECT_TRUE(budget.hinges.empty());
    ASSERT_EQ(budget.hinge_stretches.size(), 1U);
    const water_budget::stretch middle = budget.hinge_stretches[0];
    EXPECT_LT(middle.first, 1000);
    EXPECT_GT(middle.last, 1001);
}

// Heads quadratic in both directions, so that every face carries a flux of
// its own and a mean of the wrong two faces shows.
TEST(darcy_flow, cell_centre_flux_is_the_mean_of_its_faces)
{
    head_grid h{};
    for (int i = 0; i < grid_rows; ++i) {
        for (int j = 0; j < grid_columns; ++j) {
            // Exact in binary: the face under row i carries -ky (2 i + 1) / 16,
            // the face right of column j -kx (2 j + 1) / 32.
            h[i][j] = 0.0625 * i * i + 0.03125 * j * j;
        }
    }
    // Row 4 between the faces under rows 3 and 4, -ky (7 + 9) / 32; column
    // 50 between the faces right of 49 and 50, -kx (99 + 101) / 64.
    const cell_flux inside = cell_centre_flux(fixed_section(), view_of(h), 4, 50);
    EXPECT_EQ(bits(inside.x), bits(-kx * 200.0 / 64.0));
    EXPECT_EQ(bits(inside.z), bits(-ky * 16.0 / 32.0));
    // At a side one face is closed, at the base the face under the cell.
    EXPECT_EQ(bits(cell_centre_flux(fixed_section(), view_of(h), 4, first_column).x), bits(-kx * 3.0 / 64.0));
    EXPECT_EQ(bits(cell_centre_flux(fixed_section(), view_of(h), 4, last_column).x),
              bits(-kx * 199.0 / 64.0));
    EXPECT_EQ(bits(cell_centre_flux(fixed_section(), view_of(h), last_row, 50).z), bits(-ky * 17.0 / 32.0));
    // The top row's vertical flux is that of the face under it.
    EXPECT_EQ(bits(cell_centre_flux(fixed_section(), view_of(h), top_row, 50).z), bits(-ky * 1.0 / 16.0));
}

// Sections of layers, each unrefined row's conductivities of its own, the
// top row first: their flows follow the laws of layers in series and in
// parallel, computed here from the layers alone.
struct row_conductivity {
    double kx;
    double kz;
};

struct layered_case {
    std::string name;
    int columns;
    double dx;
    double dz;
    int refine;
    std::vector<row_conductivity> rows; // rows 0 .. the last
};

const std::vector<layered_case> layered_cases = {
    {"unit_cells",
     4,
     1.0,
     1.0,
     1,
     {{100.0, 1.0}, {100.0, 1.0}, {3.0, 1e-3}, {3.0, 1e-3}, {50.0, 10.0}, {7.0, 2.0}}},
    {"wide_cells", 6, 2.5, 0.4, 1, {{1.0, 2.0}, {20.0, 0.5}, {0.1, 7.0}, {5.0, 0.05}}},
    {"refined", 5, 2.0, 0.5, 3, {{4.0, 4.0}, {0.25, 0.25}, {1.0, 16.0}, {16.0, 1.0}}},
};

void PrintTo(const layered_case& c, std::ostream* out)
{
    *out << c.name;
}

// Each unrefined row a layer: the cells whose centres lie within half a
// row of its centre.
section_parameters layered_section(const layered_case& c)
{
    section_parameters p;
    p.columns = c.columns;
    p.rows = static_cast<int>(c.rows.size()) - 1;
    p.dx = c.dx;
    p.dz = c.dz;
    p.refine = c.refine;
    constexpr double everywhere = 1e300;
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
        const double centre = static_cast<double>(r) * c.dz;
        p.zones.push_back(
            {-everywhere, everywhere, centre - 0.5 * c.dz, centre + 0.5 * c.dz, c.rows[r].kx, c.rows[r].kz});
    }
    return p;
}

// Within `units` units of the last place of the expected value.
::testing::AssertionResult within_units(double actual, double expected, double units)
{
    const double apart = std::fabs(actual - expected) / (std::fabs(expected) * 0x1p-52);
    if (apart <= units) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actual << " is " << apart << " units of the last place from " << expected;
}

// No flow through a face is known better than the rounding of the heads on
// either side of it: a few units of the last place of each, times the
// face's conductance; through a face of prescribed head, of that head.
double rounding_of_flow_x(const section& s, const section_view& h, int i, int j)
{
    const double heads =
        std::fabs(head_reaching_faces(s, h, i, j)) + std::fabs(head_reaching_faces(s, h, i, j + 1));
    return 4.0 * 0x1p-53 * heads * s.along(i, j);
}

double rounding_of_flow_z(const section& s, const section_view& h, int i, int j)
{
    const double heads =
        std::fabs(head_reaching_faces(s, h, i, j)) + std::fabs(head_reaching_faces(s, h, i + 1, j));
    return 4.0 * 0x1p-53 * heads * s.across(i, j);
}

class each_layered_section : public ::testing::TestWithParam<layered_case> {};

// Head 0 on the top (depth 0), 1 on the base, closed sides: every column
// carries the same flow up, 1 over the layers' resistances in series, the
// half of the top row below its centre and each row below in full, times
// the column's width.
TEST_P(each_layered_section, vertical_flow_follows_the_series_law)
{
    const layered_case& c = GetParam();
    section_parameters p = layered_section(c);
    p.top_step = 0.0;
    p.base_head = 1.0;
    section_grid g = make_section_grid(p);
    ASSERT_TRUE(solve_direct(g));
    const water_budget budget = compute_budget(g, view_of(g));

    double resistance = 0.5 * c.dz / c.rows[0].kz;
    for (std::size_t r = 1; r < c.rows.size(); ++r) {
        resistance += c.dz / c.rows[r].kz;
    }
    const double width = c.dx / c.refine;
    const double expected = -width / resistance;
    double total = 0.0;
    double base_rounding = 0.0;
    for (int j = first_column; j <= g.columns; ++j) {
        const double flow = budget.top[static_cast<std::size_t>(j)];
        EXPECT_TRUE(within_units(flow, expected, 8.0)) << "column " << j;
        total += flow;
        base_rounding += rounding_of_flow_z(g, view_of(g), g.solved_rows, j);
    }
    // The base's flows are differences of heads near 1 and of its head, 1,
    // known only to those heads' rounding.
    ASSERT_LT(base_rounding, 1e-10 * -total);
    EXPECT_NEAR(budget.base.in, -total, base_rounding);
    EXPECT_EQ(bits(budget.base.out), bits(0.0));
    for (const water_budget::boundary_flow& side : {budget.left, budget.right}) {
        EXPECT_EQ(bits(side.in), bits(0.0));
        EXPECT_EQ(bits(side.out), bits(0.0));
    }
}

// A closed top and base, head 1 on the left side and 0 on the right: each
// row carries kx dz / L of its own, L the length between the sides, and
// the section their sum, the layers in parallel. A top of recharge lies at
// depth dz / 2 at every refinement, under the top row, which lends the
// section nothing.
TEST_P(each_layered_section, horizontal_flow_follows_the_parallel_law)
{
    const layered_case& c = GetParam();
    section_parameters p = layered_section(c);
    p.recharge = 0.0;
    p.left_head = 1.0;
    p.right_head = 0.0;
    section_grid g = make_section_grid(p);
    ASSERT_TRUE(solve_direct(g));
    const water_budget budget = compute_budget(g, view_of(g));

    const double length = c.columns * c.dx;
    double expected = 0.0;
    for (std::size_t r = 1; r < c.rows.size(); ++r) {
        expected += c.rows[r].kx * c.dz / length;
    }
    EXPECT_TRUE(within_units(budget.left.in, expected, 8.0));
    EXPECT_TRUE(within_units(budget.right.out, expected, 8.0));
    // Row by row, its own layer's flow, the same through every line of faces.
    for (int i = first_row; i <= g.solved_rows; ++i) {
        // The unrefined row whose centre is nearest.
        const auto r =
            static_cast<std::size_t>(std::lround(static_cast<double>(i + g.rows_above) / c.refine));
        const double row = c.rows[r].kx * (c.dz / c.refine) / length;
        for (int j = 0; j <= g.columns; ++j) {
            EXPECT_TRUE(within_units(face_flow_x(g, view_of(g), i, j), row, 16.0))
                << "(" << i << ", " << j << ")";
        }
    }
    // Each side's flow one way only, the base's none.
    for (const water_budget::boundary_flow& b : {budget.left, budget.right, budget.base}) {
        EXPECT_EQ(bits(std::min(b.in, b.out)), bits(0.0));
    }
    EXPECT_EQ(bits(budget.base.in), bits(0.0));
    EXPECT_EQ(bits(budget.recharge), bits(0.0));
    EXPECT_EQ(bits(budget.discharge), bits(0.0));
}

// Recharge N over a closed base between two sides of the same head: by
// symmetry each side takes half of N L, and through the line of faces at
// any x passes the recharge of the stretch from the middle to it, N (x -
// x_mid), to the right where x lies right of the middle; each to the
// rounding of the heads on its faces. The halves are the same bit for bit,
// the heads mirrored: refined against residuals in twice the precision,
// the direct heads are the exact solution's rounded, whatever the order of
// the factorisation, and the exact solution is its own mirror image.
TEST_P(each_layered_section, recharge_leaves_by_both_sides_in_halves)
{
    const layered_case& c = GetParam();
    section_parameters p = layered_section(c);
    constexpr double recharge = 3e-3;
    p.recharge = recharge;
    p.left_head = 2.0;
    p.right_head = 2.0;
    section_grid g = make_section_grid(p);
    ASSERT_TRUE(solve_direct(g));
    const water_budget budget = compute_budget(g, view_of(g));

    const section_view h = view_of(g);
    const int m = g.columns;
    for (int i = first_row; i <= g.solved_rows; ++i) {
        for (int j = first_column; j <= m; ++j) {
            ASSERT_EQ(bits(h.at(i, j)), bits(h.at(i, m + 1 - j))) << "(" << i << ", " << j << ")";
        }
    }
    EXPECT_EQ(bits(budget.left.out), bits(budget.right.out));

    const double length = c.columns * c.dx;
    EXPECT_TRUE(within_units(budget.recharge, recharge * length, 8.0));
    const double middle = g.left_side + length / 2.0;
    for (int j = 0; j <= m; ++j) {
        double line = 0.0;
        double rounding = 0.0;
        for (int i = first_row; i <= g.solved_rows; ++i) {
            line += face_flow_x(g, h, i, j);
            rounding += rounding_of_flow_x(g, h, i, j);
        }
        ASSERT_LT(rounding, 1e-10 * recharge * length);
        const double x = g.left_side + j * g.dx;
        EXPECT_NEAR(line, recharge * (x - middle), rounding) << "x = " << x;
        if (j == 0) {
            EXPECT_NEAR(budget.left.out, recharge * length / 2.0, rounding);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(darcy_flow, each_layered_section, ::testing::ValuesIn(layered_cases),
                         [](const auto& each) { return each.param.name; });

// Heads on both sides and the base under a rising top, a lens in the
// middle, solved exactly: the stream function goes round the section's
// boundary with what crosses it. Down the left side it takes off what
// enters there; along the base it adds what leaves through it to what the
// left side took off; up the right side it is what the top let in less
// what the rows above the corner let out on the right.
TEST(darcy_flow, the_stream_function_follows_the_flow_through_head_sides)
{
    section_parameters p;
    p.columns = 30;
    p.rows = 6;
    p.kx = 10.0;
    p.top_step = 0.05;
    p.left_head = 0.3;
    p.right_head = 1.0;
    p.base_head = 0.6;
    p.zones.push_back({10.0, 20.0, 2.0, 5.0, 0.1, 0.01});
    section_grid g = make_section_grid(p);
    ASSERT_TRUE(solve_direct(g));
    const section_view h = view_of(g);
    const int n = g.solved_rows;
    const int m = g.columns;
    std::vector<double> stream(static_cast<std::size_t>((n + 1) * (m + 1)));
    compute_stream_function(g, h, stream.data());
    const auto at = [&](int i, int j) { return stream[static_cast<std::size_t>(i * (m + 1) + j)]; };
    const water_budget budget = compute_budget(g, h);
    ASSERT_GT(budget.left.in + budget.left.out, 0.1 * budget.inflow);
    ASSERT_GT(budget.right.in + budget.right.out, 0.1 * budget.inflow);
    ASSERT_GT(budget.base.in + budget.base.out, 0.1 * budget.inflow);
    // Sums of up to some two hundred flows, each right to its rounding.
    const double rounding = 64.0 * 0x1p-52 * budget.inflow;

    double top = 0.0;
    for (int j = first_column; j <= m; ++j) {
        top += budget.top[static_cast<std::size_t>(j)];
        EXPECT_NEAR(at(top_row, j), top, rounding) << "top, column " << j;
    }
    double entered = 0.0;
    for (int i = first_row; i <= n; ++i) {
        entered += face_flow_x(g, h, i, 0);
        EXPECT_EQ(bits(at(i, 0)), bits(-entered)) << "left side, row " << i;
    }
    EXPECT_NEAR(entered, budget.left.in - budget.left.out, rounding);
    double left = 0.0;
    for (int j = first_column; j <= m; ++j) {
        left += face_flow_z(g, h, n, j);
        EXPECT_NEAR(at(n, j), -entered + left, rounding) << "base, column " << j;
    }
    EXPECT_NEAR(left, budget.base.out - budget.base.in, rounding);
    double right = 0.0;
    for (int i = first_row; i <= n; ++i) {
        right += face_flow_x(g, h, i, m);
        EXPECT_NEAR(at(i, m), top - right, rounding) << "right side, row " << i;
    }
    EXPECT_NEAR(right, budget.right.out - budget.right.in, rounding);
}

// On faces of prescribed head the field's points carry that head: the
// sides' along the solved rows, the base's along its columns and at both
// its corners; the top row's ends mirror its edge cells.
TEST(darcy_flow, heads_reach_the_faces_of_prescribed_head_as_posed)
{
    section_parameters p;
    p.columns = 6;
    p.rows = 3;
    p.kx = 10.0;
    p.left_head = 0.3;
    p.right_head = 1.0;
    p.base_head = 0.6;
    section_grid g = make_section_grid(p);
    ASSERT_TRUE(solve_direct(g));
    const section_view h = view_of(g);
    const int n = g.solved_rows;
    const int m = g.columns;
    EXPECT_EQ(bits(head_reaching_faces(g, h, top_row, 0)), bits(h.at(top_row, 1)));
    EXPECT_EQ(bits(head_reaching_faces(g, h, top_row, m + 1)), bits(h.at(top_row, m)));
    for (int i = first_row; i <= n; ++i) {
        EXPECT_EQ(bits(head_reaching_faces(g, h, i, 0)), bits(0.3)) << "left side, row " << i;
        EXPECT_EQ(bits(head_reaching_faces(g, h, i, m + 1)), bits(1.0)) << "right side, row " << i;
    }
    for (int j = 0; j <= m + 1; ++j) {
        EXPECT_EQ(bits(head_reaching_faces(g, h, n + 1, j)), bits(0.6)) << "base, column " << j;
    }
}

// The budget measures the top through the face it names: half a refined
// row under prescribed heads, and under a top of recharge the unrefined
// first row's top face, depth dz / 2, at every refinement.
TEST(darcy_flow, the_top_face_lies_where_the_budget_says)
{
    for (const int refine : {1, 3, 5}) {
        section_parameters p;
        p.columns = 4;
        p.rows = 2;
        p.refine = refine;
        p.dz = 0.5 * refine; // refined rows 0.5 high
        const section_grid heads = make_section_grid(p);
        EXPECT_EQ(bits(compute_budget(heads, view_of(heads)).top_face_depth), bits(0.25))
            << "refine " << refine;
        p.recharge = 1e-3;
        p.left_head = 0.0;
        const section_grid recharged = make_section_grid(p);
        EXPECT_EQ(bits(compute_budget(recharged, view_of(recharged)).top_face_depth), bits(p.dz / 2.0))
            << "refine " << refine;
    }
}

} // namespace
} // namespace aquifer2d
