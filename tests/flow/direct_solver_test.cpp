// The direct solution of a section's equations: the equations the sweeps
// relax, solved exactly.
#include "flow/direct_solver.hpp"

#include "flow/darcy_flow.hpp"
#include "flow/relaxation.hpp"
#include "flow/section.hpp"
#include "flow/solution_error.hpp"
#include "flow/sweep_pipeline.hpp"
#include "support/direct_solution.hpp"
#include "support/support.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace aquifer2d {
namespace {

double largest_head_difference(const section_view& a, const section_view& b)
{
    double largest = 0.0;
    for (int i = first_row; i <= a.solved_rows; ++i) {
        for (int j = first_column; j <= a.columns; ++j) {
            largest = std::max(largest, std::fabs(a.at(i, j) - b.at(i, j)));
        }
    }
    return largest;
}

// For the default section: balanced to rounding, the LU factorisation's
// heads, and as far from the swept heads as the stopping rule leaves them.
TEST(direct_solver, solves_the_default_section_exactly)
{
    section_grid direct = make_section_grid({});
    ASSERT_TRUE(solve_direct(direct));
    const water_budget budget = compute_budget(direct, view_of(direct));
    EXPECT_LT(std::fabs(budget.imbalance), 1e-10 * budget.inflow);

    testing::reset_problem();
    const Eigen::VectorXd lu = testing::direct_heads({ax, ay, true});
    head_grid exact;
    testing::direct_grid(lu, exact);
    EXPECT_LT(largest_head_difference(view_of(direct), view_of(exact)), 1e-12);

    // Bounded: the default section converges at sweep 4084.
    const sweep_outcome swept = solve(no_progress, 5000);
    ASSERT_TRUE(swept.converged) << "no convergence in " << swept.sweeps << " sweeps";
    const double iteration_error = largest_head_difference(view_of(direct), view_of(head));
    EXPECT_GT(iteration_error, 7.5e-5);
    EXPECT_LT(iteration_error, 8.5e-5);
}

// A refined, hilly section with other conductivities: a sweep over the
// direct solution moves no cell further than rounding, for any relaxation
// factor, so the two solve the same equations. The top, the ghost cells and
// the sums stay as the solution leaves them.
TEST(direct_solver, is_a_fixed_point_of_the_sweep)
{
    section_parameters p;
    p.kx = 10.0;
    p.ky = 2.0;
    p.columns = 30;
    p.rows = 5;
    p.refine = 3;
    p.relief = 0.05;
    p.wavelength = 7.0;
    for (double omega : {1.0, 1.9}) {
        p.omega = omega;
        section_grid g = make_section_grid(p);
        ASSERT_TRUE(solve_direct(g));
        ASSERT_EQ(g.solved_rows, 16);
        ASSERT_EQ(g.columns, 90);
        const section_grid before = g;
        const double sum = relax_sweep(g);
        EXPECT_LT(sum, 1e-13 * g.solved_rows * g.columns) << omega;
        EXPECT_LT(largest_head_difference(view_of(g), view_of(before)), 1e-14) << omega;
    }
    // With the faces' conductances swapped the sweep moves far: the check
    // has teeth.
    section_grid g = make_section_grid(p);
    std::swap(g.along_faces, g.across_faces);
    ASSERT_TRUE(solve_direct(g));
    std::swap(g.along_faces, g.across_faces);
    EXPECT_GT(relax_sweep(g), 1e-3);
}

// Sections of every kind of boundary and conductivity, and what changes
// each in one respect: its heads solved directly, under the same
// parameters, are a fixed point of the sweep; under the changed ones they
// are not, so that the sweep and the direct solver are shown to read that
// respect alike.
struct boundary_case {
    const char* name;
    section_parameters section;
    void (*change)(section_parameters&);
};

section_parameters posed(void (*set)(section_parameters&))
{
    section_parameters p;
    p.columns = 24;
    p.rows = 5;
    p.kx = 10.0;
    set(p);
    return p;
}

const boundary_case boundary_cases[] = {
    {"left_head", posed([](section_parameters& p) { p.left_head = 0.4; }),
     [](section_parameters& p) { p.left_head = 0.5; }},
    {"right_head", posed([](section_parameters& p) { p.right_head = -0.3; }),
     [](section_parameters& p) { p.right_head = 0.0; }},
    {"base_head", posed([](section_parameters& p) { p.base_head = 0.1; }),
     [](section_parameters& p) { p.base_head = 0.2; }},
    {"recharge_between_rivers", posed([](section_parameters& p) {
         p.recharge = 2e-3, p.left_head = 0.0, p.right_head = 0.1, p.refine = 3;
     }),
     [](section_parameters& p) { p.recharge = 1e-3; }},
    {"closed_top_and_a_base_head", posed([](section_parameters& p) { p.recharge = 0.0, p.base_head = 1.0; }),
     [](section_parameters& p) { p.recharge = 1e-2; }},
    {"layers_over_a_base_head", posed([](section_parameters& p) {
         p.base_head = 0.25;
         p.zones = {{-1e300, 1e300, 1.5, 3.5, 0.5, 0.01}, {-1e300, 1e300, 3.5, 1e300, 40.0, 4.0}};
     }),
     [](section_parameters& p) { p.zones[0].kz = 0.02; }},
    {"lens", posed([](section_parameters& p) {
         p.zones = {{8.0, 16.0, 1.0, 4.0, 0.01, 0.001}};
     }),
     [](section_parameters& p) { p.zones = {}; }},
    {"conductivity_of_every_cell", posed([](section_parameters& p) {
         p.columns = 6, p.rows = 3, p.refine = 3, p.left_head = 0.2;
         for (int k = 0; k < (p.rows + 1) * p.columns; ++k) {
             p.cell_kx.push_back(1.0 + k % 5);
             p.cell_kz.push_back(0.1 * (1 + k % 3));
         }
     }),
     [](section_parameters& p) { p.cell_kx[9] = 100.0; }},
    {"water_table", posed([](section_parameters& p) {
         p.water_table = {{0.0, 0.5}, {10.0, 0.1}, {25.0, 0.9}};
     }),
     [](section_parameters& p) { p.water_table[1].head = 0.2; }},
    {"cells_of_another_size",
     posed([](section_parameters& p) { p.dx = 10.0, p.dz = 0.5, p.top_step = 1e-3, p.right_head = 0.0; }),
     [](section_parameters& p) { p.dz = 0.25; }},
};

TEST(direct_solver, solves_the_sweeps_equations_for_every_boundary)
{
    for (const boundary_case& c : boundary_cases) {
        for (double omega : {1.0, 1.9}) {
            section_parameters p = c.section;
            p.omega = omega;
            section_grid g = make_section_grid(p);
            ASSERT_TRUE(solve_direct(g)) << c.name;
            double largest = 0.0;
            for (int i = first_row; i <= g.solved_rows; ++i) {
                for (int j = first_column; j <= g.columns; ++j) {
                    largest = std::max(largest, std::fabs(g.row(i)[j]));
                }
            }
            const section_grid before = g;
            const double sum = relax_sweep(g);
            EXPECT_LT(sum, 1e-14 * largest * g.solved_rows * g.columns) << c.name << ", omega " << omega;
            EXPECT_LT(largest_head_difference(view_of(g), view_of(before)), 1e-14 * largest)
                << c.name << ", omega " << omega;
        }
        section_parameters changed = c.section;
        c.change(changed);
        section_grid g = make_section_grid(changed);
        ASSERT_TRUE(solve_direct(g)) << c.name;
        const section_grid posed_grid = make_section_grid(c.section);
        EXPECT_GT(relax_sweep(posed_grid, posed_grid.sweeps, view_of(g)), 1e-4) << c.name;
    }
}

// A right factorisation leaves its first solve off by rounding alone, which
// one step of refinement removes and a second confirms: equations assembled
// wrong, a recharge or a head at another scale than the rest, would only
// be mended by further steps.
TEST(direct_solver, refines_at_most_twice)
{
    for (const boundary_case& c : boundary_cases) {
        section_grid g = make_section_grid(c.section);
        direct_refinement refinement{};
        ASSERT_TRUE(solve_direct(g, view_of(g), refinement)) << c.name;
        EXPECT_GE(refinement.steps, 1) << c.name;
        EXPECT_LE(refinement.steps, 2) << c.name;
    }
}

// The error the refinement reports for each column's top flow is never
// below the heads' own rounding, and bounds what is left: a further step's
// correction moves no column's flow by more.
TEST(direct_solver, reports_an_error_that_bounds_another_step)
{
    for (const double kx : {1.0, 100.0, 1e12}) {
        section_parameters p;
        p.kx = kx;
        section_grid g = make_section_grid(p);
        direct_refinement refinement{};
        ASSERT_TRUE(solve_direct(g, view_of(g), refinement));
        const std::vector<double> rounding = top_flow_rounding(g, view_of(g));
        const water_budget solved = compute_budget(g, view_of(g));
        section_grid again = g;
        direct_refinement more{};
        ASSERT_TRUE(solve_direct(again, view_of(again), more));
        const water_budget resolved = compute_budget(again, view_of(again));
        for (std::size_t j = first_column; j < rounding.size(); ++j) {
            EXPECT_GE(refinement.top_error[j], rounding[j]) << "kx " << kx << ", column " << j;
            EXPECT_LE(std::fabs(solved.top[j] - resolved.top[j]), 2.0 * refinement.top_error[j])
                << "kx " << kx << ", column " << j;
        }
    }
}

// So does the error it reports for the flows through the heads of the
// sides and the base, all together: never below their faces' rounding.
TEST(direct_solver, reports_a_boundary_error_that_bounds_another_step)
{
    const auto through_heads = [](const water_budget& b) {
        return std::array<double, 3>{b.left.in - b.left.out, b.right.in - b.right.out,
                                     b.base.in - b.base.out};
    };
    for (const boundary_case& c : boundary_cases) {
        section_grid g = make_section_grid(c.section);
        if (!g.left.prescribed && !g.right.prescribed && !g.base.prescribed) {
            continue;
        }
        direct_refinement refinement{};
        ASSERT_TRUE(solve_direct(g, view_of(g), refinement)) << c.name;
        EXPECT_GE(refinement.boundary_error, head_face_rounding(g, view_of(g))) << c.name;
        const std::array<double, 3> solved = through_heads(compute_budget(g, view_of(g)));
        section_grid again = g;
        direct_refinement more{};
        ASSERT_TRUE(solve_direct(again, view_of(again), more)) << c.name;
        const std::array<double, 3> resolved = through_heads(compute_budget(again, view_of(again)));
        double moved = 0.0;
        for (std::size_t k = 0; k < solved.size(); ++k) {
            moved += std::fabs(solved[k] - resolved[k]);
        }
        EXPECT_LE(moved, 2.0 * refinement.boundary_error) << c.name;
    }
}

} // namespace
} // namespace aquifer2d
