// A section of any size, and the fixed problem as one of them.
#include "flow/section.hpp"

#include "flow/relaxation.hpp"
#include "support/support.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace aquifer2d {
namespace {

using testing::bits;

// The default section swept over a grid of run-time size runs the fixed
// problem's sweeps bit for bit: the same sums, sweep after sweep, to the
// same stop and the same grid, ghost cells included.
TEST(section, the_default_section_sweeps_as_the_fixed_problem)
{
    testing::reset_problem();
    section_grid g = make_section_grid({});
    ASSERT_EQ(g.solved_rows, last_row);
    ASSERT_EQ(g.columns, last_column);
    for (int j = first_column; j <= last_column; ++j) {
        ASSERT_EQ(bits(g.top[static_cast<std::size_t>(j)]), bits(top_head[j])) << j;
    }
    // Bounded, so that sweeps that never stop fail the test in a second.
    constexpr int most_sweeps = 5000;
    int sweeps = 0;
    bool stopped = false;
    while (!stopped && sweeps < most_sweeps) {
        ++sweeps;
        const double fixed = relax_sweep();
        const double other = relax_sweep(g);
        ASSERT_EQ(bits(other), bits(fixed)) << "sweep " << sweeps;
        stopped = converged(fixed);
    }
    ASSERT_TRUE(stopped) << "no convergence in " << most_sweeps << " sweeps";
    EXPECT_EQ(sweeps, 4084);
    for (int i = 0; i < grid_rows; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            EXPECT_EQ(bits(g.row(i)[j]), bits(head[i][j])) << "(" << i << ", " << j << ")";
        }
    }
}

// Only the fixed problem's own section takes its fast path: any one
// parameter changed alone that changes a face, a head or a boundary, or the
// sweeps, makes another section; one that changes none of them does not.
TEST(section, any_parameter_changed_makes_another_problem)
{
    EXPECT_TRUE(is_fixed_problem({}));
    const struct {
        const char* parameter;
        void (*change)(section_parameters&);
    } cases[] = {
        {"kx", [](section_parameters& p) { p.kx = 10.0; }},
        {"ky", [](section_parameters& p) { p.ky = 2.0; }},
        {"columns", [](section_parameters& p) { p.columns = 99; }},
        {"rows", [](section_parameters& p) { p.rows = 10; }},
        {"refine", [](section_parameters& p) { p.refine = 3; }},
        {"top_step", [](section_parameters& p) { p.top_step = 0.0102; }},
        {"relief", [](section_parameters& p) { p.relief = 0.25; }},
        {"wavelength", [](section_parameters& p) { p.relief = 0.25, p.wavelength = 50.0; }},
        {"dx", [](section_parameters& p) { p.dx = 2.0; }},
        {"dz", [](section_parameters& p) { p.dz = 0.5; }},
        {"a layer",
         [](section_parameters& p) {
             p.zones.push_back({-1e9, 1e9, 3.0, 4.0, 100.0, 2.0});
         }},
        {"a lens",
         [](section_parameters& p) {
             p.zones.push_back({10.0, 20.0, 0.0, 4.0, 50.0, 1.0});
         }},
        {"the top row's conductivity",
         [](section_parameters& p) {
             p.zones.push_back({-1e9, 1e9, -1.0, 0.5, 100.0, 2.0});
         }},
        {"left head", [](section_parameters& p) { p.left_head = 0.0; }},
        {"right head", [](section_parameters& p) { p.right_head = 1.0; }},
        {"base head", [](section_parameters& p) { p.base_head = 0.5; }},
        {"recharge", [](section_parameters& p) { p.recharge = 0.0, p.left_head = 0.0; }},
        {"water table",
         [](section_parameters& p) {
             p.water_table = {{0.0, 0.0}, {101.0, 1.0}};
         }},
        {"omega", [](section_parameters& p) { p.omega = 1.5; }},
        {"tolerance", [](section_parameters& p) { p.tolerance = 1e-5; }},
    };
    for (const auto& c : cases) {
        section_parameters p;
        c.change(p);
        EXPECT_FALSE(is_fixed_problem(p)) << c.parameter;
    }
    const struct {
        const char* parameter;
        void (*change)(section_parameters&);
    } same[] = {
        {"the wavelength of no relief", [](section_parameters& p) { p.wavelength = 50.0; }},
        {"one layer of the default conductivities",
         [](section_parameters& p) {
             p.zones.push_back({-1e9, 1e9, 0.0, 10.0, 100.0, 1.0});
         }},
        {"a lens of the default conductivities",
         [](section_parameters& p) {
             p.zones.push_back({3.0, 7.0, 0.0, 4.0, 100.0, 1.0});
         }},
    };
    for (const auto& c : same) {
        section_parameters p;
        c.change(p);
        EXPECT_TRUE(is_fixed_problem(p)) << c.parameter;
    }
}

// Refining keeps the boundaries where the grid places them: the sides at
// x = 0.5 and columns + 0.5, the base at depth rows + 0.5, the top at 0.
TEST(section, refining_keeps_the_boundaries)
{
    for (int refine : {1, 3, 5, 9}) {
        section_parameters p;
        p.columns = 20;
        p.rows = 4;
        p.refine = refine;
        const section_grid g = make_section_grid(p);
        EXPECT_DOUBLE_EQ(g.x(0.5), 0.5);
        EXPECT_NEAR(g.x(g.columns + 0.5), 20.5, 1e-12);
        EXPECT_NEAR(g.depth(g.solved_rows + 0.5), 4.5, 1e-12);
        // The top rises from x = 1, the centre of the first unit column.
        EXPECT_NEAR(g.top[static_cast<std::size_t>((refine + 1) / 2)], 0.0, 1e-15) << refine;
        EXPECT_NEAR(g.top[static_cast<std::size_t>(g.columns)], (20.5 - 0.5 / refine - 1.0) * p.top_step,
                    1e-15);
    }
}

TEST(section, the_relief_adds_a_sine_to_the_rise)
{
    section_parameters p;
    p.relief = 0.25;
    p.wavelength = 8.0;
    // x - 1 = 2: a quarter wave, the crest.
    EXPECT_NEAR(prescribed_top_head(p, 3, 1.0), 2.0 * p.top_step + 0.25, 1e-15);
    EXPECT_NEAR(prescribed_top_head(p, 7, 1.0), 6.0 * p.top_step - 0.25, 1e-15);
}

} // namespace
} // namespace aquifer2d
