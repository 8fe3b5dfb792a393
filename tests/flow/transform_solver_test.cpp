// The transforms along the rows: which sections they take, and that on each
// of those they solve the same equations as the factorisation, to rounding.
#include "flow/transform_solver.hpp"

#include "flow/darcy_flow.hpp"
#include "flow/direct_solver.hpp"
#include "flow/section.hpp"
#include "flow/solution_error.hpp"
#include "support/support.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

namespace aquifer2d {
namespace {

using testing::bits;

constexpr double eps = std::numeric_limits<double>::epsilon();

section_parameters small(int columns, int rows)
{
    section_parameters p;
    p.columns = columns;
    p.rows = rows;
    return p;
}

// A section the transforms take, and the one they must take it with.
struct separable_case {
    const char* name;
    section_parameters p;
    row_transform transform;
};

std::vector<separable_case> separable_cases()
{
    std::vector<separable_case> cases;
    const auto add = [&](const char* name, row_transform t, auto change) {
        section_parameters p = small(24, 5);
        change(p);
        cases.push_back({name, p, t});
    };
    using t = row_transform;
    add("uniform, sides closed", t::cosine, [](section_parameters&) {});
    add("anisotropic, a rising top with relief", t::cosine, [](section_parameters& p) {
        p.kx = 1000.0;
        p.ky = 0.5;
        p.relief = 0.3;
        p.wavelength = 7.0;
    });
    add("both sides heads", t::sine, [](section_parameters& p) {
        p.left_head = 0.4;
        p.right_head = -0.1;
    });
    add("left closed, right a head", t::quarter_wave_cosine,
        [](section_parameters& p) { p.right_head = 0.05; });
    add("left a head, right closed", t::quarter_wave_sine, [](section_parameters& p) { p.left_head = 0.3; });
    add("layers, one of them a zone over the whole length", t::cosine, [](section_parameters& p) {
        p.zones = {{-1e9, 1e9, 0.0, 1.5, 3.0, 0.2}, {0.0, 1e9, 2.5, 3.5, 50.0, 5.0}};
        p.zones.push_back({-5.0, 100.0, 4.0, 99.0, 0.01, 0.02});
    });
    add("layers, both sides heads", t::sine, [](section_parameters& p) {
        p.zones = {{-1e9, 1e9, 1.0, 3.0, 0.1, 10.0}};
        p.left_head = 1.0;
        p.right_head = 0.0;
    });
    add("a base head under a closed top", t::cosine, [](section_parameters& p) { p.base_head = -0.2; });
    add("recharge over a base head", t::cosine, [](section_parameters& p) {
        p.recharge = 0.002;
        p.top_step = 0.0;
        p.base_head = 0.0;
    });
    add("recharge, left closed, right a head", t::quarter_wave_cosine, [](section_parameters& p) {
        p.recharge = 0.002;
        p.top_step = 0.0;
        p.right_head = 1.0;
    });
    add("recharge, left a head, over a layer", t::quarter_wave_sine, [](section_parameters& p) {
        p.recharge = 1e-4;
        p.top_step = 0.0;
        p.left_head = 2.0;
        p.zones = {{-1e9, 1e9, 2.0, 9.0, 0.5, 0.05}};
    });
    add("refined, other spacings, every boundary a head", t::sine, [](section_parameters& p) {
        p.refine = 5;
        p.dx = 2.5;
        p.dz = 0.4;
        p.left_head = 0.0;
        p.right_head = 0.2;
        p.base_head = 0.1;
        p.zones = {{-1e9, 1e9, 0.0, 1.0, 10.0, 1.0}};
    });
    add("two columns, one row", t::cosine, [](section_parameters& p) {
        p.columns = 2;
        p.rows = 1;
    });
    add("two columns, sides heads", t::sine, [](section_parameters& p) {
        p.columns = 2;
        p.left_head = 0.5;
        p.right_head = 0.5;
    });
    // Odd row lengths, where the transforms' reordering of a row has one
    // more even value than odd ones, and a row of one.
    add("seven columns, a top with relief", t::cosine, [](section_parameters& p) {
        p.columns = 7;
        p.relief = 0.2;
        p.wavelength = 3.0;
    });
    add("nine columns, sides heads", t::sine, [](section_parameters& p) {
        p.columns = 9;
        p.left_head = 0.1;
        p.right_head = 0.7;
    });
    add("one column over a base head", t::cosine, [](section_parameters& p) {
        p.columns = 1;
        p.base_head = -0.1;
    });
    add("one column, sides heads", t::sine, [](section_parameters& p) {
        p.columns = 1;
        p.left_head = 0.3;
        p.right_head = 0.6;
    });
    // A conductivity file that varies by row only.
    add("a file of layers", t::cosine, [](section_parameters& p) {
        for (int i = 0; i <= p.rows; ++i) {
            for (int j = 0; j < p.columns; ++j) {
                p.cell_kx.push_back(1.0 + i);
                p.cell_kz.push_back(1.0 / (1.0 + i));
            }
        }
    });
    return cases;
}

double largest_head(const section_view& h)
{
    double largest = 0.0;
    for (int i = first_row; i <= h.solved_rows; ++i) {
        for (int j = first_column; j <= h.columns; ++j) {
            largest = std::max(largest, std::fabs(h.at(i, j)));
        }
    }
    return largest;
}

// What the factorisation's and the transforms' rounding can leave of IN -
// OUT, as the program judges a direct solution.
double balance_rounding(const section& s, const section_view& h, const water_budget& b)
{
    const double faces = 2.0 * (static_cast<double>(s.columns) + s.solved_rows);
    return total_error(top_flow_rounding(s, h)) + head_face_rounding(s, h) +
           faces * eps * (b.inflow + b.outflow);
}

TEST(transform_solver, takes_each_section_whose_conductances_depend_on_depth_by_its_sides)
{
    for (const separable_case& c : separable_cases()) {
        const std::optional<row_transform> t = separating_transform(make_section(c.p));
        ASSERT_TRUE(t.has_value()) << c.name;
        EXPECT_EQ(*t, c.transform) << c.name;
    }
}

// Each section solved both ways: the same heads to a few units of the last
// place of the largest, the same ghost cells and prescribed top, a budget
// in balance to rounding, and an error that covers the heads' rounding.
TEST(transform_solver, solves_as_the_factorisation_does)
{
    if (!transform_solver_built()) {
        GTEST_SKIP() << "built without FFTW";
    }
    for (const separable_case& c : separable_cases()) {
        section_grid transformed = make_section_grid(c.p);
        section_grid factored = make_section_grid(c.p);
        direct_refinement by_transform{};
        direct_refinement by_factor{};
        ASSERT_TRUE(solve_by_transform(transformed, view_of(transformed), by_transform)) << c.name;
        ASSERT_TRUE(solve_direct(factored, view_of(factored), by_factor)) << c.name;

        const section_view t = view_of(transformed);
        const section_view f = view_of(factored);
        const double tolerance = 4.0 * eps * largest_head(f);
        for (int i = top_row; i <= t.solved_rows + 1; ++i) {
            for (int j = 0; j <= t.columns + 1; ++j) {
                EXPECT_LE(std::fabs(t.at(i, j) - f.at(i, j)), tolerance)
                    << c.name << ": (" << i << ", " << j << ")";
            }
        }
        for (int j = first_column; j <= t.columns; ++j) {
            EXPECT_EQ(bits(t.at(top_row, j)), bits(f.at(top_row, j))) << c.name << ": top " << j;
        }

        // Right transforms leave the first solve off by its rounding alone,
        // which one step removes and a second confirms: a wrong one the
        // refinement would only partly mend in its four steps.
        EXPECT_GE(by_transform.steps, 1) << c.name;
        EXPECT_LE(by_transform.steps, 2) << c.name;
        const std::vector<double> rounding = top_flow_rounding(transformed, t);
        ASSERT_EQ(by_transform.top_error.size(), rounding.size()) << c.name;
        for (std::size_t j = first_column; j < rounding.size(); ++j) {
            EXPECT_GE(by_transform.top_error[j], rounding[j]) << c.name << ": column " << j;
        }
        EXPECT_GE(by_transform.boundary_error, head_face_rounding(transformed, t)) << c.name;

        const water_budget budget = compute_budget(transformed, t, by_transform.top_error);
        EXPECT_GT(budget.inflow, 0.0) << c.name;
        EXPECT_LE(std::fabs(budget.imbalance), balance_rounding(transformed, t, budget)) << c.name;
        EXPECT_LT(relative_residual(transformed, t), 1e-15) << c.name;
    }
}

// A section the transforms must refuse: a lens, a file that varies along a
// row, and single faces changed by a unit of their last place, where a
// transform would solve other equations. A face no equation reads may
// differ.
TEST(transform_solver, refuses_conductances_that_vary_along_a_row)
{
    const struct {
        const char* name;
        bool separates;
        void (*change)(section_parameters&);
        void (*change_faces)(section&);
    } cases[] = {
        {"a lens", false,
         [](section_parameters& p) {
             p.zones = {{4.0, 9.0, 1.0, 2.0, 1.0, 1.0}};
         },
         [](section&) {}},
        {"a layer short of the last column's centre", false,
         [](section_parameters& p) {
             p.zones = {{-1e9, 24.0, 1.0, 2.0, 1.0, 1.0}};
         },
         [](section&) {}},
        {"a file that varies along a row", false,
         [](section_parameters& p) {
             p.cell_kx.assign(static_cast<std::size_t>((p.rows + 1) * p.columns), 5.0);
             p.cell_kz.assign(p.cell_kx.size(), 1.0);
             p.cell_kx[static_cast<std::size_t>(2 * p.columns + 7)] = 6.0;
         },
         [](section&) {}},
        {"a file whose conductivities across vary along a row", false,
         [](section_parameters& p) {
             p.cell_kx.assign(static_cast<std::size_t>((p.rows + 1) * p.columns), 5.0);
             p.cell_kz.assign(p.cell_kx.size(), 1.0);
             p.cell_kz[static_cast<std::size_t>(3 * p.columns)] = 0.5;
         },
         [](section&) {}},
        {"a face along a row a unit of its last place off", false, [](section_parameters&) {},
         [](section& s) { s.along_faces[s.face(3, 11)] = std::nextafter(s.along(3, 11), 0.0); }},
        {"a face under a row a unit of its last place off", false, [](section_parameters&) {},
         [](section& s) { s.across_faces[s.face(2, 24)] = std::nextafter(s.across(2, 24), 0.0); }},
        {"a top face a unit of its last place off", false, [](section_parameters&) {},
         [](section& s) {
             s.across_faces[s.face(top_row, 1)] = std::nextafter(s.across(top_row, 1), 1e300);
         }},
        {"a head side's face not twice the row's", false, [](section_parameters& p) { p.left_head = 0.0; },
         [](section& s) { s.along_faces[s.face(4, 0)] = s.along(4, 1); }},
        {"a base head's face a unit off", false, [](section_parameters& p) { p.base_head = 0.0; },
         [](section& s) {
             s.across_faces[s.face(s.solved_rows, 5)] = std::nextafter(s.across(s.solved_rows, 5), 0.0);
         }},
        // Faces that no equation reads.
        {"a closed side's face", true, [](section_parameters&) {},
         [](section& s) { s.along_faces[s.face(4, 0)] = 3.0 * s.along(4, 1); }},
        {"a closed base's face", true, [](section_parameters&) {},
         [](section& s) { s.across_faces[s.face(s.solved_rows, 5)] = 7.0; }},
        {"the top row's faces along it", true, [](section_parameters&) {},
         [](section& s) { s.along_faces[s.face(top_row, 3)] = 7.0; }},
        {"a recharged top's face", true,
         [](section_parameters& p) {
             p.recharge = 0.001;
             p.top_step = 0.0;
             p.base_head = 0.0;
         },
         [](section& s) { s.across_faces[s.face(top_row, 3)] = 7.0; }},
    };
    for (const auto& c : cases) {
        section_parameters p = small(24, 5);
        c.change(p);
        section_grid g = make_section_grid(p);
        c.change_faces(g);
        EXPECT_EQ(separating_transform(g).has_value(), c.separates) << c.name;
        direct_refinement refinement{};
        if (!c.separates) {
            EXPECT_FALSE(solve_by_transform(g, view_of(g), refinement)) << c.name;
            continue;
        }
        if (!transform_solver_built()) {
            continue;
        }
        // What the equations do not read, the solution does not depend on.
        section_grid factored = g;
        direct_refinement by_factor{};
        ASSERT_TRUE(solve_by_transform(g, view_of(g), refinement)) << c.name;
        ASSERT_TRUE(solve_direct(factored, view_of(factored), by_factor)) << c.name;
        const double tolerance = 4.0 * eps * largest_head(view_of(factored));
        for (int i = first_row; i <= g.solved_rows; ++i) {
            for (int j = first_column; j <= g.columns; ++j) {
                EXPECT_LE(std::fabs(g.row(i)[j] - factored.row(i)[j]), tolerance)
                    << c.name << ": (" << i << ", " << j << ")";
            }
        }
    }
}

// Conductivities many orders apart, where the factorisation loses the
// level of each row: the transforms keep the modes of the rows apart, the
// level in the first, and balance to rounding, at some 1e-18 of the
// weighted heads.
TEST(transform_solver, balances_where_the_factorisation_cannot)
{
    if (!transform_solver_built()) {
        GTEST_SKIP() << "built without FFTW";
    }
    for (const double kx : {1e13, 1e16}) {
        section_parameters p;
        p.kx = kx;
        section_grid g = make_section_grid(p);
        direct_refinement refinement{};
        ASSERT_TRUE(solve_by_transform(g, view_of(g), refinement)) << kx;
        const water_budget budget = compute_budget(g, view_of(g), refinement.top_error);
        EXPECT_LE(std::fabs(budget.imbalance), balance_rounding(g, view_of(g), budget)) << kx;
        EXPECT_LT(relative_residual(g, view_of(g)), 1e-16) << kx;
    }
}

} // namespace
} // namespace aquifer2d
