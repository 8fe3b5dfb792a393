#include "flow/relaxation.hpp"

#include "flow/direct_solver.hpp"
#include "flow/grid.hpp"
#include "flow/section.hpp"
#include "flow/solution_error.hpp"
#include "support/support.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace aquifer2d {
namespace {

using testing::bits;

// The literal solve reports each sweep on its own, and stops after sweep
// 4084. Its numbers are pinned bit for bit at a few sweeps and cells, so that
// a change in the order of an update's operations shows here, where it is
// made, and not only in a digest of the printed output (the fast passes
// share the update and would follow it).
TEST(relaxation, solve_literal_reports_every_sweep_and_stops_after_sweep_4084)
{
    testing::reset_problem();
    testing::recorded_solve recorded;
    solve_literal(recorded.follow());
    ASSERT_EQ(recorded.sums.size(), 4084U);
    EXPECT_TRUE(recorded.in_order);
    EXPECT_EQ(std::count(recorded.groups.begin(), recorded.groups.end(), 1U), 4084);
    const struct {
        int sweep;
        double sum;
    } sums[] = {
        {1, 0x1.ddc29a0f50f58p+1},   {2, 0x1.bde8f5ed2f74dp+1},  {1000, 0x1.808c518fa1e42p-4},
        {4083, 0x1.a43a5072448p-14}, {4084, 0x1.a34bce584ap-14},
    };
    for (const auto& c : sums) {
        EXPECT_EQ(bits(recorded.sums[static_cast<std::size_t>(c.sweep - 1)]), bits(c.sum))
            << "sweep " << c.sweep;
    }
    const struct {
        int i, j;
        double value;
    } cells[] = {
        {1, 1, 0x1.6759594d1cdcdp-3}, {1, 100, 0x1.a619439e7cf6fp-1}, {5, 37, 0x1.da33ff2e868a5p-2},
        {9, 1, 0x1.d488137d91bcdp-2}, {9, 100, 0x1.159b074f4673p-1},  {10, 64, 0x1.08d7b1d337081p-1},
    };
    for (const auto& c : cells) {
        EXPECT_EQ(bits(head[c.i][c.j]), bits(c.value)) << "cell " << c.i << ", " << c.j;
    }
}

TEST(relaxation, stopping_rule_is_strictly_below_the_tolerance)
{
    EXPECT_FALSE(converged(0.0001));
    EXPECT_TRUE(converged(std::nextafter(0.0001, 0.0)));
    EXPECT_FALSE(converged(std::nextafter(0.0001, 1.0)));
    // The last two sweeps of the run straddle the threshold by a few 1e-8.
    EXPECT_FALSE(converged(1.0019e-4));
    EXPECT_TRUE(converged(9.9968e-5));
}

// A sum equal to the tolerance is not below it: a section whose tolerance is
// set to the very sum of its 20th sweep sweeps a 21st, the first below it.
TEST(relaxation, a_sweep_whose_sum_equals_the_tolerance_is_not_the_last)
{
    section_parameters p;
    p.kx = 10.0;
    section_grid first = make_section_grid(p);
    testing::recorded_solve recorded;
    solve_literal(first, 21, recorded.follow());
    ASSERT_EQ(recorded.sums.size(), 21U);
    // Falling there, so that only the equality can stop the run at 20.
    ASSERT_TRUE(std::is_sorted(recorded.sums.rbegin(), recorded.sums.rend()));
    ASSERT_LT(recorded.sums[20], recorded.sums[19]);

    p.tolerance = recorded.sums[19];
    section_grid again = make_section_grid(p);
    const sweep_outcome outcome = solve_literal(again, 100, no_progress);
    EXPECT_TRUE(outcome.converged);
    EXPECT_EQ(outcome.sweeps, 21);
    EXPECT_EQ(bits(outcome.last_sum), bits(recorded.sums[20]));
}

// The boundary cells are copied at the start of each row (the side ghosts)
// and before each row-9 update (the base ghost), so after a sweep they hold
// the previous sweep's edge values: row 10 lags row 9 by one sweep.
TEST(relaxation, ghost_cells_hold_the_values_of_the_sweep_before)
{
    testing::reset_problem();
    for (int sweep = 1; sweep < 4084; ++sweep) {
        relax_sweep();
    }
    double before[grid_rows][grid_columns];
    for (int i = 0; i < grid_rows; ++i) {
        for (int j = 0; j < grid_columns; ++j) {
            before[i][j] = head[i][j];
        }
    }
    EXPECT_TRUE(converged(relax_sweep()));

    double largest_lag = 0.0;
    for (int j = first_column; j <= last_column; ++j) {
        EXPECT_EQ(bits(head[top_row][j]), bits(top_head[j]));
        EXPECT_EQ(bits(head[bottom_row][j]), bits(before[last_row][j])) << "column " << j;
        largest_lag = std::fmax(largest_lag, std::fabs(head[last_row][j] - head[bottom_row][j]));
    }
    EXPECT_GT(largest_lag, 1.7e-7);
    EXPECT_LT(largest_lag, 1.9e-7);
    for (int i = first_row; i <= last_row; ++i) {
        EXPECT_EQ(bits(head[i][0]), bits(before[i][first_column])) << "row " << i;
        EXPECT_EQ(bits(head[i][last_column + 1]), bits(before[i][last_column])) << "row " << i;
    }
    for (int i : {top_row, bottom_row}) {
        for (int j : {0, last_column + 1}) {
            EXPECT_EQ(bits(head[i][j]), bits(0.0)) << "corner " << i << ", " << j;
        }
    }
}

// Swept right to left, a section is the mirror image of its mirror swept
// left to right: each cell meets the new value of the neighbour visited
// before it and the old value of the one after, as its mirror does. Only the
// stencil's sum rounds differently, its left and right terms swapped. Swept
// the same way, the mirror is not the mirror image after a few sweeps.
TEST(relaxation, a_sweep_right_to_left_mirrors_one_left_to_right)
{
    section_parameters p;
    p.kx = 10.0;
    p.columns = 30;
    p.rows = 4;
    p.relief = 0.2;
    p.wavelength = 13.0;
    section_grid g = make_section_grid(p);
    section_grid mirror = g;
    section_grid same_way = g;
    const int m = g.columns;
    for (int j = first_column; j <= m; ++j) {
        mirror.top[static_cast<std::size_t>(j)] = g.top[static_cast<std::size_t>(m + 1 - j)];
    }
    same_way.top = mirror.top;
    double largest_apart = 0.0;
    for (int sweep = 1; sweep <= 60; ++sweep) {
        const double sum = relax_sweep(g, g.sweeps, view_of(g), column_order::left_to_right);
        const double mirrored_sum =
            relax_sweep(mirror, mirror.sweeps, view_of(mirror), column_order::right_to_left);
        relax_sweep(same_way);
        ASSERT_NEAR(mirrored_sum, sum, 1e-12) << "sweep " << sweep;
        for (int i = 0; i <= g.solved_rows + 1; ++i) {
            for (int j = 0; j <= m + 1; ++j) {
                ASSERT_NEAR(mirror.row(i)[m + 1 - j], g.row(i)[j], 1e-12)
                    << "sweep " << sweep << ", (" << i << ", " << j << ")";
                largest_apart = std::fmax(largest_apart, std::fabs(same_way.row(i)[m + 1 - j] - g.row(i)[j]));
            }
        }
    }
    EXPECT_GT(largest_apart, 1e-3);
}

// Left to right is the program's order: named, it sweeps the bits of the
// sweep that names none.
TEST(relaxation, a_sweep_left_to_right_is_the_default_sweep)
{
    section_parameters p;
    p.kx = 10.0;
    section_grid g = make_section_grid(p);
    section_grid named = g;
    for (int sweep = 1; sweep <= 20; ++sweep) {
        const double sum = relax_sweep(g);
        ASSERT_EQ(bits(relax_sweep(named, named.sweeps, view_of(named), column_order::left_to_right)),
                  bits(sum))
            << "sweep " << sweep;
    }
    for (std::size_t k = 0; k < g.cells.size(); ++k) {
        ASSERT_EQ(bits(named.cells[k]), bits(g.cells[k])) << k;
    }
}

// Swept to a tight tolerance, sections with heads on the sides and the
// base, recharge, layers and a lens reach the direct solution: each head
// within what the sweeps have still to move it, the last sweep's sum of
// corrections (no cell's is larger) and the geometric tail of the sweeps
// after it at their measured contraction, twice that for the measuring.
TEST(relaxation, sweeps_with_every_boundary_reach_the_direct_solution)
{
    const struct {
        const char* name;
        void (*set)(section_parameters&);
    } cases[] = {
        {"side_heads", [](section_parameters& p) { p.left_head = 0.2, p.right_head = 1.5; }},
        {"base_head_under_layers",
         [](section_parameters& p) {
             p.top_step = 0.02, p.base_head = 0.7;
             p.zones = {{-1e300, 1e300, 1.5, 3.5, 1.0, 0.05}, {-1e300, 1e300, 3.5, 1e300, 30.0, 3.0}};
         }},
        {"recharge_between_rivers_over_a_lens",
         [](section_parameters& p) {
             p.refine = 3, p.recharge = 1e-3, p.left_head = 0.0, p.right_head = 0.5;
             p.zones = {{8.0, 16.0, 1.0, 3.0, 0.05, 0.01}};
         }},
        {"closed_top_between_side_heads", [](section_parameters& p) { p.recharge = 0.0, p.left_head = 1.0; }},
    };
    for (const auto& c : cases) {
        section_parameters p;
        p.columns = 24;
        p.rows = 5;
        p.kx = 10.0;
        p.tolerance = 1e-11;
        c.set(p);
        section_grid swept = make_section_grid(p);
        const sweep_outcome outcome = solve_literal(swept, 100000, no_progress);
        ASSERT_TRUE(outcome.converged) << c.name << ": no convergence in " << outcome.sweeps << " sweeps";
        section_grid direct = make_section_grid(p);
        ASSERT_TRUE(solve_direct(direct)) << c.name;
        const double contraction = estimate_sweep_error(swept, swept.sweeps, view_of(swept)).contraction;
        ASSERT_LT(contraction, 1.0) << c.name;
        const double still_to_come = 2.0 * outcome.last_sum / (1.0 - contraction);
        for (int i = first_row; i <= swept.solved_rows; ++i) {
            for (int j = first_column; j <= swept.columns; ++j) {
                ASSERT_NEAR(swept.row(i)[j], direct.row(i)[j], still_to_come)
                    << c.name << ", (" << i << ", " << j << ")";
            }
        }
        EXPECT_LT(still_to_come, 1e-8) << c.name;
    }
}

} // namespace
} // namespace aquifer2d
