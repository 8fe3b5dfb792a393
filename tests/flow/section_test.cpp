// A section of any size, and the fixed problem as one of them.
#include "flow/section.hpp"

#include "flow/relaxation.hpp"
#include "support/support.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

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

// A cell takes a zone's conductivities where its centre lies in it, the
// left and top ends within, the right and bottom ones beyond; a later zone
// over an earlier one, and the rest keep kx and ky.
TEST(section, a_cell_takes_the_last_zone_that_holds_its_centre)
{
    section_parameters p;
    p.columns = 8;
    p.rows = 4;
    p.kx = 7.0;
    p.ky = 0.5;
    // Column j is centred at x = j, row i at depth i.
    p.zones.push_back({-1e9, 1e9, 1.0, 3.0, 2.0, 0.25}); // a layer of rows 1 and 2
    p.zones.push_back({3.0, 5.0, 2.0, 4.0, 9.0, 3.0});   // a lens of columns 3, 4 and rows 2, 3
    const section s = make_section(p);
    ASSERT_FALSE(s.uniform);
    for (int i = top_row; i <= s.solved_rows; ++i) {
        for (int j = first_column; j <= s.columns; ++j) {
            const bool lens = j >= 3 && j <= 4 && i >= 2 && i <= 3;
            const bool layer = i >= 1 && i <= 2;
            const double kx = lens ? 9.0 : layer ? 2.0 : 7.0;
            const double kz = lens ? 3.0 : layer ? 0.25 : 0.5;
            EXPECT_EQ(bits(s.cell_kx[s.face(i, j)]), bits(kx)) << "(" << i << ", " << j << ")";
            EXPECT_EQ(bits(s.cell_kz[s.face(i, j)]), bits(kz)) << "(" << i << ", " << j << ")";
        }
    }
}

// A conductivity for every unrefined cell, the top row first: each of the
// R x R cells it is refined into takes it, the top row's only those below
// its centre, the top. Under a top of recharge, whose face lies at depth
// dz / 2, the refined rows start one row lower: the top row keeps only the
// one above the face, and each row below takes its whole R rows.
TEST(section, refined_cells_take_their_parent_cells_conductivities)
{
    const struct {
        const char* top;
        bool recharged;
        int solved_rows;
        int last_of_top_row; // the last refined row in the top row
    } cases[] = {{"heads", false, 7, 1}, {"recharge", true, 6, 0}};
    for (const auto& c : cases) {
        section_parameters p;
        p.columns = 3;
        p.rows = 2;
        p.refine = 3;
        if (c.recharged) {
            p.recharge = 1e-3;
            p.left_head = 0.0;
        }
        for (int r = 0; r <= p.rows; ++r) {
            for (int col = 0; col < p.columns; ++col) {
                p.cell_kx.push_back(10.0 * r + col + 1.0);
                p.cell_kz.push_back((10.0 * r + col + 1.0) / 4.0);
            }
        }
        const section s = make_section(p);
        ASSERT_EQ(s.solved_rows, c.solved_rows) << c.top;
        ASSERT_EQ(s.columns, 9) << c.top;
        for (int i = top_row; i <= s.solved_rows; ++i) {
            // Under heads refined rows 0, 1 lie in the top row, 2 .. 4 in
            // row 1, 5 .. 7 in row 2; under recharge 0, 1 .. 3 and 4 .. 6.
            const int below = i - c.last_of_top_row - 1;
            const int r = below < 0 ? 0 : below < 3 ? 1 : 2;
            for (int j = first_column; j <= s.columns; ++j) {
                const double k = 10.0 * r + (j - 1) / 3 + 1.0;
                EXPECT_EQ(bits(s.cell_kx[s.face(i, j)]), bits(k)) << c.top << " (" << i << ", " << j << ")";
                EXPECT_EQ(bits(s.cell_kz[s.face(i, j)]), bits(k / 4.0))
                    << c.top << " (" << i << ", " << j << ")";
            }
        }
    }
}

// A measured water table is read linearly between the points around each
// column's centre, exactly at a point, whatever the spacing of the points:
// points at x = 0, 2, 3, 7 under the centres x = 1 .. 5.
TEST(section, a_measured_water_table_is_read_between_the_points_around_each_centre)
{
    section_parameters p;
    p.columns = 5;
    p.rows = 2;
    p.water_table = {{0.0, 0.0}, {2.0, 1.0}, {3.0, 5.0}, {7.0, -3.0}};
    const section s = make_section(p);
    const double expected[] = {0.5, 1.0, 5.0, 3.0, 1.0};
    for (int j = first_column; j <= s.columns; ++j) {
        EXPECT_EQ(bits(s.top[static_cast<std::size_t>(j)]), bits(expected[j - 1])) << "column " << j;
    }
}

// Each face conducts as the equations say, cells of 2 by 0.5: between two
// cells the harmonic mean of theirs, exactly the one where both are equal,
// times 0.5 / 2 along a row and 2 / 0.5 across; towards a head the half
// cell, twice the cell's own; a closed face the edge cell's own, for its
// mirror; a top of recharge nothing, its flow posed instead.
TEST(section, faces_conduct_as_the_harmonic_mean_or_the_half_cell)
{
    section_parameters p;
    p.columns = 4;
    p.rows = 2;
    p.dx = 2.0;
    p.dz = 0.5;
    p.kx = 1.0;
    p.ky = 1.0;
    // Columns 3 and 4 (x = 6, 8) of kx 3 and kz 3.
    p.zones.push_back({5.0, 1e9, -1e9, 1e9, 3.0, 3.0});
    p.left_head = 1.0;
    p.recharge = 0.5;
    const section s = make_section(p);
    for (int i = first_row; i <= s.solved_rows; ++i) {
        EXPECT_EQ(bits(s.along(i, 0)), bits(2.0 * 1.0 * 0.25)) << "left head, row " << i;
        EXPECT_EQ(bits(s.along(i, 1)), bits(1.0 * 0.25)) << "row " << i;
        // 2 1 3 / (1 + 3) = 1.5.
        EXPECT_EQ(bits(s.along(i, 2)), bits(1.5 * 0.25)) << "row " << i;
        EXPECT_EQ(bits(s.along(i, 3)), bits(3.0 * 0.25)) << "row " << i;
        EXPECT_EQ(bits(s.along(i, 4)), bits(3.0 * 0.25)) << "closed right side, row " << i;
    }
    for (int j = first_column; j <= s.columns; ++j) {
        const double k = j <= 2 ? 1.0 : 3.0;
        EXPECT_EQ(bits(s.across(top_row, j)), bits(0.0)) << "recharged top, column " << j;
        EXPECT_EQ(bits(s.across(1, j)), bits(k * 4.0)) << "column " << j;
        EXPECT_EQ(bits(s.across(2, j)), bits(k * 4.0)) << "closed base, column " << j;
    }
    EXPECT_EQ(bits(s.top_inflow), bits(0.5 * 2.0));

    // Kz 1 in row 1 (depth 0.5) and 3 in row 2 (depth 1): the face between
    // conducts 2 1 3 / 4 = 1.5.
    p.zones = {{-1e9, 1e9, 0.75, 1e9, 1.0, 3.0}};
    p.base_head = 0.0;
    const section layered = make_section(p);
    for (int j = first_column; j <= layered.columns; ++j) {
        EXPECT_EQ(bits(layered.across(1, j)), bits(1.5 * 4.0)) << "column " << j;
        EXPECT_EQ(bits(layered.across(2, j)), bits(2.0 * 3.0 * 4.0)) << "base head, column " << j;
    }
}

struct outline_case {
    const char* name;
    section_parameters section;
    std::vector<interface_piece> pieces; // the down pieces left to right, then the along ones top down
};

// The outline of the layers and lenses, piece by piece, exact where the
// cell faces are: a lens as its four sides, cells 2 by 0.5; a layer as the
// one line under it, from side to side; a lens in the top row reaching
// from the top, depth 0; a lens at a side, no piece along the side.
TEST(section, conductivity_interfaces_outline_the_layers_and_lenses)
{
    section_parameters cells;
    cells.columns = 10;
    cells.rows = 4;
    cells.dx = 2.0;
    cells.dz = 0.5;
    const auto with = [&](conductivity_zone z) {
        section_parameters p = cells;
        p.zones.push_back(z);
        return p;
    };
    const auto recharged = [](section_parameters p) {
        p.recharge = 1e-3;
        p.left_head = 0.0;
        return p;
    };
    // Columns 4 .. 6 (x = 8, 10, 12) between the faces at x = 7 and 13;
    // rows 1 and 2 (depth 0.5, 1) between depths 0.25 and 1.25.
    const outline_case cases[] = {
        {"lens",
         with({7.0, 13.0, 0.25, 1.25, 5.0, 0.5}),
         {{7.0, 0.25, 7.0, 1.25},
          {13.0, 0.25, 13.0, 1.25},
          {7.0, 0.25, 13.0, 0.25},
          {7.0, 1.25, 13.0, 1.25}}},
        {"layer", with({-1e9, 1e9, 1.25, 1e9, 100.0, 0.01}), {{1.0, 1.25, 21.0, 1.25}}},
        {"lens_in_the_top_row",
         with({7.0, 13.0, -1.0, 0.25, 5.0, 0.5}),
         {{7.0, 0.0, 7.0, 0.25}, {13.0, 0.0, 13.0, 0.25}, {7.0, 0.25, 13.0, 0.25}}},
        {"lens_at_the_left_side",
         with({-1e9, 5.0, 0.25, 1.25, 5.0, 0.5}),
         {{5.0, 0.25, 5.0, 1.25}, {1.0, 0.25, 5.0, 0.25}, {1.0, 1.25, 5.0, 1.25}}},
        {"lens_of_the_background", with({7.0, 13.0, 0.25, 1.25, 100.0, 1.0}), {}},
        // Under a top of recharge the cells start at its face, depth 0.25:
        // a lens from above it reaches down from there, and the row above
        // the face, no cell, has no outline.
        {"lens_under_a_recharged_top",
         recharged(with({7.0, 13.0, -1.0, 0.75, 5.0, 0.5})),
         {{7.0, 0.25, 7.0, 0.75}, {13.0, 0.25, 13.0, 0.75}, {7.0, 0.75, 13.0, 0.75}}},
        {"layer_above_a_recharged_top", recharged(with({-1e9, 1e9, -1.0, 0.25, 5.0, 0.5})), {}},
    };
    for (const outline_case& c : cases) {
        const std::vector<interface_piece>& expected = c.pieces;
        const std::vector<interface_piece> pieces = conductivity_interfaces(make_section(c.section));
        ASSERT_EQ(pieces.size(), expected.size()) << c.name;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            EXPECT_EQ(bits(pieces[k].x0), bits(expected[k].x0)) << c.name << ", piece " << k;
            EXPECT_EQ(bits(pieces[k].depth0), bits(expected[k].depth0)) << c.name << ", piece " << k;
            EXPECT_EQ(bits(pieces[k].x1), bits(expected[k].x1)) << c.name << ", piece " << k;
            EXPECT_EQ(bits(pieces[k].depth1), bits(expected[k].depth1)) << c.name << ", piece " << k;
        }
    }
}

// Refined, the lens keeps its outline: its sides lie on faces of the finer
// cells too, at the same coordinates to their rounding.
TEST(section, a_refined_lens_keeps_its_outline)
{
    section_parameters p;
    p.columns = 10;
    p.rows = 4;
    p.dx = 2.0;
    p.dz = 0.5;
    p.refine = 3;
    p.zones.push_back({7.0, 13.0, 0.25, 1.25, 5.0, 0.5});
    const std::vector<interface_piece> pieces = conductivity_interfaces(make_section(p));
    const interface_piece expected[] = {
        {7.0, 0.25, 7.0, 1.25}, {13.0, 0.25, 13.0, 1.25}, {7.0, 0.25, 13.0, 0.25}, {7.0, 1.25, 13.0, 1.25}};
    ASSERT_EQ(pieces.size(), std::size(expected));
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        EXPECT_NEAR(pieces[k].x0, expected[k].x0, 1e-13) << "piece " << k;
        EXPECT_NEAR(pieces[k].depth0, expected[k].depth0, 1e-13) << "piece " << k;
        EXPECT_NEAR(pieces[k].x1, expected[k].x1, 1e-13) << "piece " << k;
        EXPECT_NEAR(pieces[k].depth1, expected[k].depth1, 1e-13) << "piece " << k;
    }
}

} // namespace
} // namespace aquifer2d
