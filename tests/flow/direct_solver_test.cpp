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

} // namespace
} // namespace aquifer2d
