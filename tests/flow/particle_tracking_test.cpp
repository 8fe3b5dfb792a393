// Particles tracked through a solved section: the closed form in a cell,
// and the properties every path must have, the stream function constant
// along it, the uniform flow's straight paths and times, the way back, and
// the steady state's mean travel time.
#include "flow/particle_tracking.hpp"

#include "flow/darcy_flow.hpp"
#include "flow/direct_solver.hpp"
#include "flow/section.hpp"
#include "flow/solution_error.hpp"
#include "support/support.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace aquifer2d {
namespace {

using testing::bits;

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double porosity = 0.3;

// A section solved exactly, its face flows, and its stream function on the
// corners.
struct solved {
    section_grid grid;
    face_flows flows;
    std::vector<double> stream;
    double inflow;

    explicit solved(const section_parameters& p) : grid(make_section_grid(p))
    {
        direct_refinement refinement{};
        EXPECT_TRUE(solve_direct(grid, view_of(grid), refinement));
        flows = compute_face_flows(grid, view_of(grid));
        stream.resize((static_cast<std::size_t>(grid.solved_rows) + 1) *
                      (static_cast<std::size_t>(grid.columns) + 1));
        compute_stream_function(grid, view_of(grid), stream.data());
        inflow = inflow_of(flows);
    }

    // The stream function at a point of the solved cells, bilinear between
    // the corners: on a face, linear along it between its two corners, as a
    // face's flow is spread evenly over it.
    double stream_at(double x, double depth) const
    {
        const int n = grid.solved_rows;
        const int m = grid.columns;
        const double across = (x - grid.left_side) / grid.dx;
        const double down = depth / grid.dy - grid.rows_above - 0.5;
        const int j = std::clamp(static_cast<int>(std::floor(across)), 0, m - 1);
        const int i = std::clamp(static_cast<int>(std::floor(down)), 0, n - 1);
        const double fx = across - j;
        const double fz = down - i;
        const auto at = [&](int r, int c) {
            return stream[static_cast<std::size_t>(r) * (static_cast<std::size_t>(m) + 1) +
                          static_cast<std::size_t>(c)];
        };
        return (1.0 - fz) * ((1.0 - fx) * at(i, j) + fx * at(i, j + 1)) +
               fz * ((1.0 - fx) * at(i + 1, j) + fx * at(i + 1, j + 1));
    }
};

// Sections of each kind the program poses: the rising top, a hilly one
// with nested flow systems, the same layered with a lens, recharge drained
// by a side head, a base head, a refined grid, the recharge refined, and
// cells wider than high.
struct posed {
    const char* name;
    section_parameters parameters;
};

std::vector<posed> sections()
{
    section_parameters hilly;
    hilly.relief = 0.2;
    hilly.wavelength = 20.0;
    section_parameters layered = hilly;
    constexpr double everywhere = std::numeric_limits<double>::infinity();
    layered.zones = {{-everywhere, everywhere, 3.0, 6.0, 1000.0, 10.0}, {30.0, 60.0, 1.0, 3.0, 1.0, 0.01}};
    section_parameters recharged;
    recharged.recharge = 0.001;
    recharged.right_head = 0.0;
    recharged.zones = {{30.0, 60.0, 3.0, 6.0, 1.0, 0.01}};
    section_parameters base;
    base.base_head = 0.2;
    section_parameters refined;
    refined.refine = 3;
    // Refined under recharge, with rows kept above the solved ones.
    section_parameters recharged_refined = recharged;
    recharged_refined.refine = 3;
    // Cells four times as wide as high: a speed or an area taken from one
    // spacing twice is off by that factor.
    section_parameters wide;
    wide.dx = 2.0;
    wide.dz = 0.5;
    return {{"default", {}},
            {"hilly", hilly},
            {"hilly_layered", layered},
            {"recharged", recharged},
            {"base_head", base},
            {"refined", refined},
            {"recharged_refined", recharged_refined},
            {"wide_cells", wide}};
}

// The library's closed form against the motion it stands for, case by case:
// uniform motion exactly, a speed changing by a part in 2^40 as near as the
// speed itself (the logarithm of the speeds' ratio over their difference
// would be off by some 1e-5 there), a strong change, and every way of not
// reaching a face.
TEST(particle_tracking, leaves_a_cell_at_the_time_of_its_motion)
{
    const double tiny = 0x1p-40;
    const struct {
        const char* what;
        double f;
        double u0;
        double u1;
        double time; // NaN: the reference below instead of bits
        int side;
    } cases[] = {
        {"uniform, right", 0.25, 2.0, 2.0, 0.375, 1},
        {"uniform, left", 0.5, -4.0, -4.0, 0.125, -1},
        {"on the face it leaves", 1.0, 3.0, 2.0, 0.0, 1},
        {"speeding up by a little", 0.0, 1.0, 1.0 + tiny, std::nan(""), 1},
        {"slowing down by a little", 0.0, 1.0, 1.0 - tiny, std::nan(""), 1},
        {"speeding up threefold", 0.0, 1.0, 3.0, std::nan(""), 1},
        {"slowing to a tenth, leftward", 1.0, -0.1, -1.0, std::nan(""), -1},
        {"towards a face of inflow", 0.25, 1.0, -1.0, std::numeric_limits<double>::infinity(), 0},
        {"at a divide", 0.5, -1.0, 1.0, std::numeric_limits<double>::infinity(), 0},
        {"standing still", 0.5, 0.0, 0.0, std::numeric_limits<double>::infinity(), 0},
        {"towards a closed face", 0.5, 1.0, 0.0, std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const face_exit exit = exit_of_cell(c.f, c.u0, c.u1);
        EXPECT_EQ(exit.side, c.side);
        if (!std::isnan(c.time)) {
            EXPECT_EQ(bits(exit.time), bits(c.time));
            continue;
        }
        // From f, exp (a t) = the speed at the face over the speed here.
        const long double a = static_cast<long double>(c.u1) - c.u0;
        const long double here = (1.0L - c.f) * c.u0 + static_cast<long double>(c.f) * c.u1;
        const long double there = c.side > 0 ? c.u1 : c.u0;
        const long double ratio_less_one = (there - here) / here;
        // log1p (x) / x by its series where x is tiny, so that the reference
        // does not depend on the precision of long double.
        const long double reference =
            std::fabs(static_cast<double>(ratio_less_one)) < 1e-9
                ? (c.side > 0 ? 1.0L - c.f : static_cast<long double>(c.f)) /
                      std::fabs(static_cast<double>(here)) *
                      (1.0L - ratio_less_one / 2.0L + ratio_less_one * ratio_less_one / 3.0L)
                : std::log1p(static_cast<double>(ratio_less_one)) / a;
        EXPECT_NEAR(exit.time, static_cast<double>(reference), 4.0 * eps * exit.time);
        // And the motion over that time reaches the face.
        EXPECT_NEAR(moved_in_cell(c.f, c.u0, c.u1, exit.time), c.side > 0 ? 1.0 : 0.0, 4.0 * eps);
    }
    // Uniform motion moves as far as the speed times the time, exactly.
    EXPECT_EQ(bits(moved_in_cell(0.25, 0.5, 0.5, 1.0)), bits(0.75));
    EXPECT_EQ(bits(moved_in_cell(0.25, 0.0, 0.0, 1.0)), bits(0.25));
}

// Along every path the stream function of the same face flows keeps its
// start value to what the cells leave unbalanced and the rounding of each
// crossing: each path leaves where the stream function equals its start.
TEST(particle_tracking, runs_along_the_stream_function)
{
    for (const posed& p : sections()) {
        SCOPED_TRACE(p.name);
        const solved s(p.parameters);
        const double unbalanced = total_residual(s.grid, view_of(s.grid));
        std::vector<path_point> points;
        for (const release_point& r : release_points(s.flows, 200)) {
            const path_end end = track_path(s.flows, porosity, r.at, tracking::forward, &points);
            ASSERT_NE(end.face, section_face::none);
            ASSERT_EQ(points.size(), static_cast<std::size_t>(end.crossings) + 1);
            const double start = s.stream_at(points.front().x, points.front().depth);
            const double bound = unbalanced + 4.0 * eps * s.inflow * (end.crossings + 1);
            for (const path_point& q : points) {
                ASSERT_NEAR(s.stream_at(q.x, q.depth), start, bound) << q.x << " " << q.depth;
            }
        }
    }
}

// A path's points lie at the depths the section gives its rows, under
// either top and at every refinement: water enters through the top face, at
// dz / 2 under a top of recharge, whose face stays there, and at dz / 2R
// under the prescribed top row, and leaves through the base at (rows + 0.5)
// dz; a cell's centre lies at its row's depth. The face and the base to the
// bit as the section places them, and to rounding where they belong.
TEST(particle_tracking, places_its_points_at_the_sections_depths)
{
    constexpr double dz = 0.5;
    const struct {
        bool recharged;
        int refine;
        double entry;
    } cases[] = {{true, 1, dz / 2},  {true, 3, dz / 2},      {true, 5, dz / 2},
                 {false, 1, dz / 2}, {false, 3, dz / 2 / 3}, {false, 5, dz / 2 / 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.recharged ? "recharge" : "heads") + ", refine " +
                     std::to_string(c.refine));
        section_parameters p;
        p.columns = 2;
        p.rows = 1;
        p.dz = dz;
        p.refine = c.refine;
        if (c.recharged) {
            p.recharge = 0.01;
            p.base_head = 0.0;
        } else {
            p.base_head = -1.0;
        }
        const solved s(p);
        const int n = s.grid.solved_rows;
        const double base = (p.rows + 0.5) * dz;
        const std::vector<release_point> starts = release_points(s.flows, 4);
        ASSERT_EQ(starts.size(), 4u);
        std::vector<path_point> points;
        for (const release_point& r : starts) {
            ASSERT_EQ(r.face, section_face::top);
            const path_end end = track_path(s.flows, porosity, r.at, tracking::forward, &points);
            ASSERT_EQ(end.face, section_face::base);
            EXPECT_EQ(bits(points.front().depth), bits(s.grid.depth(0.5)));
            EXPECT_NEAR(points.front().depth, c.entry, 4.0 * eps * dz);
            EXPECT_EQ(bits(points.back().depth), bits(s.grid.depth(n + 0.5)));
            EXPECT_NEAR(points.back().depth, base, 4.0 * eps * base);
        }
        for (int i = first_row; i <= n; ++i) {
            EXPECT_EQ(bits(depth_of(s.flows, {i, first_column, 0.5, 0.5})), bits(s.grid.depth(i))) << i;
        }
    }
}

// Particle k starts where the inflow counted from the first inflow face
// reaches (k - 1/2) / K of it: in the default section along the top of its
// right half, where the stream function adds up the top's flows, and in
// uniform flow down the left side, where it takes them off.
TEST(particle_tracking, starts_particles_at_equal_shares_of_the_inflow)
{
    section_parameters uniform;
    uniform.recharge = 0.0;
    uniform.left_head = 1.0;
    uniform.right_head = 0.0;
    for (const section_parameters& p : {section_parameters{}, uniform}) {
        const solved s(p);
        constexpr int count = 37;
        const std::vector<release_point> starts = release_points(s.flows, count);
        ASSERT_EQ(starts.size(), static_cast<std::size_t>(count));
        // Where the first inflow face begins: the top left corner of the
        // first column that takes water in, or of the left side.
        int column = first_column;
        while (!p.left_head && !(s.flows.across(top_row, column) > 0.0)) {
            ++column;
        }
        const cell_point first{first_row, column, 0.0, 0.0};
        const double from = s.stream_at(x_of(s.flows, first), depth_of(s.flows, first));
        for (int k = 0; k < count; ++k) {
            const release_point& r = starts[static_cast<std::size_t>(k)];
            EXPECT_EQ(r.face, p.left_head ? section_face::left : section_face::top);
            const double share = std::fabs(s.stream_at(x_of(s.flows, r.at), depth_of(s.flows, r.at)) - from);
            EXPECT_NEAR(share, (k + 0.5) / count * s.inflow, 8.0 * eps * s.inflow) << k;
        }
    }
}

// Uniform flow from a left head to a right one under a closed top: every
// path straight, every time porosity times the length over the Darcy flux.
// Flows all exactly alike (heads set to the exact solution, all binary
// fractions, on cells 2 wide and 0.5 high) give that time to the bit; the
// solved section's flows differ by their rounding, and so may the times,
// within the times of the slowest and the fastest face.
TEST(particle_tracking, crosses_uniform_flow_straight_in_its_time)
{
    section_parameters p;
    p.columns = 4;
    p.rows = 1;
    p.dx = 2.0;
    p.dz = 0.5;
    p.kx = 16.0;
    p.recharge = 0.0;
    p.left_head = 1.0;
    p.right_head = 0.0;
    section_grid exact = make_section_grid(p);
    ASSERT_EQ(exact.solved_rows, 1);
    const double heads[] = {0.875, 0.625, 0.375, 0.125};
    std::copy(std::begin(heads), std::end(heads), exact.row(1) + 1);
    const face_flows flows = compute_face_flows(exact, view_of(exact));
    for (int j = 0; j <= 4; ++j) {
        ASSERT_EQ(bits(flows.along(1, j)), bits(1.0)) << j;
    }
    const double flux = 1.0 / p.dz;
    const double length = 4.0 * p.dx;
    std::vector<path_point> points;
    for (const release_point& r : release_points(flows, 4)) {
        const path_end end = track_path(flows, porosity, r.at, tracking::forward, &points);
        EXPECT_EQ(end.face, section_face::right);
        EXPECT_EQ(bits(end.time), bits(porosity * (length / flux)));
        for (const path_point& q : points) {
            EXPECT_EQ(bits(q.depth), bits(points.front().depth));
        }
    }

    section_parameters solved_uniform;
    solved_uniform.recharge = 0.0;
    solved_uniform.left_head = 1.0;
    solved_uniform.right_head = 0.0;
    const solved s(solved_uniform);
    const double section_length = s.grid.columns * s.grid.dx;
    for (const release_point& r : release_points(s.flows, 50)) {
        const path_end end = track_path(s.flows, porosity, r.at, tracking::forward, &points);
        ASSERT_EQ(end.face, section_face::right);
        double least = std::numeric_limits<double>::infinity();
        double most = 0.0;
        for (int j = 0; j <= s.grid.columns; ++j) {
            least = std::min(least, s.flows.along(r.at.row, j));
            most = std::max(most, s.flows.along(r.at.row, j));
        }
        const double slack = 1.0 + 4.0 * eps * s.grid.columns;
        EXPECT_GE(end.time * slack, porosity * section_length * s.grid.dy / most);
        EXPECT_LE(end.time, porosity * section_length * s.grid.dy / least * slack);
        for (const path_point& q : points) {
            EXPECT_NEAR(q.depth, points.front().depth, 4.0 * eps * s.grid.dy);
        }
    }
}

// Tracked backward from its exit, a path comes back through the same points
// to its start in the same time, to rounding (well within 2^-40 of the
// section's size and of the time, where a wrong closed form in either
// direction is off by more than a thousandth).
TEST(particle_tracking, retraces_its_path_backward)
{
    for (const posed& p : sections()) {
        SCOPED_TRACE(p.name);
        const solved s(p.parameters);
        const double size = std::max(s.grid.columns * s.grid.dx, (s.grid.solved_rows + 1) * s.grid.dy);
        std::vector<path_point> forward;
        std::vector<path_point> backward;
        for (const release_point& r : release_points(s.flows, 100)) {
            const path_end there = track_path(s.flows, porosity, r.at, tracking::forward, &forward);
            const path_end back = track_path(s.flows, porosity, there.at, tracking::backward, &backward);
            ASSERT_EQ(back.face, r.face);
            ASSERT_EQ(backward.size(), forward.size());
            EXPECT_NEAR(back.time, there.time, 0x1p-40 * there.time);
            for (std::size_t k = 0; k < forward.size(); ++k) {
                const path_point& a = forward[forward.size() - 1 - k];
                const path_point& b = backward[k];
                ASSERT_NEAR(b.x, a.x, 0x1p-40 * size) << k;
                ASSERT_NEAR(b.depth, a.depth, 0x1p-40 * size) << k;
                ASSERT_NEAR(b.time, there.time - a.time, 0x1p-40 * there.time) << k;
            }
        }
    }
}

// In steady flow the flow-weighted mean travel time is the porosity times
// the area the flow sweeps over the flow. K particles of equal flow
// approach it as 1/K: the travel time grows as the logarithm of the flow
// between a path and the closed faces, whose corners slow it to a stop, and
// the midpoint rule misses a share of that of the order of one particle's.
TEST(particle_tracking, takes_the_mean_time_of_the_swept_area)
{
    const auto difference = [](const solved& s, int count) {
        std::vector<double> times;
        for (const release_point& r : release_points(s.flows, count)) {
            const path_end end = track_path(s.flows, porosity, r.at, tracking::forward);
            times.push_back(end.face == section_face::none ? std::numeric_limits<double>::infinity()
                                                           : end.time);
        }
        const travel_time_distribution d = distribution_of(times, s.inflow, swept_area(s.flows), porosity);
        EXPECT_EQ(d.stagnated, 0);
        return (d.mean - d.identity) / d.identity;
    };
    // The default section: the order of the fall between 1,000 and 10,000
    // particles, and the difference itself, -0.59 / K of the mean.
    const solved fixed({});
    EXPECT_EQ(bits(swept_area(fixed.flows)), bits(900.0));
    const double at_1000 = difference(fixed, 1000);
    const double at_10000 = difference(fixed, 10000);
    EXPECT_NEAR(std::log10(at_1000 / at_10000), 1.0, 0.05);
    EXPECT_NEAR(at_10000 * 10000, -0.59, 0.02);
    // Sections with flow systems of their own: stagnation points inside
    // make the fall uneven, never slower than 10 / K.
    for (const posed& p : sections()) {
        SCOPED_TRACE(p.name);
        const solved s(p.parameters);
        for (int count : {100, 1000, 10000}) {
            EXPECT_LE(std::fabs(difference(s, count)), 10.0 / count) << count;
        }
    }
}

// The age at a cell's centre is the time of its water since it entered: in
// uniform flow the distance from the left side over the speed, anywhere the
// time of the backward path from the centre, and so the time at which the
// forward path from where the water entered reaches the centre, between
// that path's crossings of the cell's faces.
TEST(particle_tracking, ages_the_water_by_the_time_since_it_entered)
{
    section_parameters uniform;
    uniform.recharge = 0.0;
    uniform.left_head = 1.0;
    uniform.right_head = 0.0;
    const solved flat(uniform);
    const std::vector<double> flat_ages = cell_ages(flat.flows, porosity);
    for (int i = first_row; i <= flat.grid.solved_rows; ++i) {
        const double flux = flat.flows.along(i, 0) / flat.grid.dy;
        for (int j = first_column; j <= flat.grid.columns; ++j) {
            const double age =
                flat_ages[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(flat.grid.columns) +
                          static_cast<std::size_t>(j - 1)];
            EXPECT_NEAR(age, porosity * (j - 0.5) * flat.grid.dx / flux, 1e-12 * age) << i << " " << j;
        }
    }

    // Every cell's age is its backward path's time, to the bit, in every
    // kind of section: the ages take many paths at once, in the same
    // operations as one.
    for (const posed& p : sections()) {
        SCOPED_TRACE(p.name);
        const solved s(p.parameters);
        const std::vector<double> ages = cell_ages(s.flows, porosity);
        std::size_t cell = 0;
        for (int i = first_row; i <= s.grid.solved_rows; ++i) {
            for (int j = first_column; j <= s.grid.columns; ++j, ++cell) {
                const path_end entered = track_path(s.flows, 1.0, {i, j, 0.5, 0.5}, tracking::backward);
                const double age = entered.face == section_face::none
                                       ? std::numeric_limits<double>::infinity()
                                       : porosity * entered.time;
                ASSERT_EQ(bits(ages[cell]), bits(age)) << i << " " << j;
            }
        }
    }

    const solved s({});
    const std::vector<double> ages = cell_ages(s.flows, porosity);
    std::vector<path_point> points;
    for (int i = first_row; i <= s.grid.solved_rows; i += 2) {
        for (int j = first_column; j <= s.grid.columns; j += 7) {
            const double age =
                ages[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(s.grid.columns) +
                     static_cast<std::size_t>(j - 1)];
            const path_end entered = track_path(s.flows, porosity, {i, j, 0.5, 0.5}, tracking::backward);
            ASSERT_NE(entered.face, section_face::none);
            track_path(s.flows, porosity, entered.at, tracking::forward, &points);
            const double left = s.grid.x(j - 0.5);
            const double right = s.grid.x(j + 0.5);
            const double top = s.grid.depth(i - 0.5);
            const double bottom = s.grid.depth(i + 0.5);
            const auto in_cell = [&](const path_point& q) {
                const double near = 1e-12 * s.grid.columns;
                return q.x >= left - near && q.x <= right + near && q.depth >= top - near &&
                       q.depth <= bottom + near;
            };
            // The two crossings of this cell's faces, into it and out of it.
            const auto into = std::find_if(points.begin(), points.end(), in_cell);
            ASSERT_NE(into, points.end()) << i << " " << j;
            ASSERT_NE(into + 1, points.end()) << i << " " << j;
            ASSERT_TRUE(in_cell(into[1])) << i << " " << j;
            EXPECT_LT(into->time, age);
            EXPECT_GT(into[1].time, age);
        }
    }
}

// Where the face flows leave a particle no way out, it stops there, said
// as a stagnation point, rather than moving on or tracking for ever: a cell
// into which both of its side faces flow, and a section through which
// nothing flows.
TEST(particle_tracking, stops_where_no_face_lets_it_out)
{
    face_flows converging{1, 3, 1.0, 1.0, 0.5, 0, {0.0, 1.0, -1.0, 0.0}, std::vector<double>(6, 0.0)};
    const path_end forward = track_path(converging, porosity, {1, 1, 0.5, 0.5}, tracking::forward);
    EXPECT_EQ(forward.face, section_face::none);
    EXPECT_EQ(forward.at.column, 2);
    EXPECT_EQ(forward.crossings, 1);
    // Backward from the middle cell's centre, the speeds there cancel.
    const path_end backward = track_path(converging, porosity, {1, 2, 0.5, 0.5}, tracking::backward);
    EXPECT_EQ(backward.face, section_face::none);
    EXPECT_EQ(backward.crossings, 0);
    // No cell's water comes from a face of inflow: there is none.
    for (double age : cell_ages(converging, porosity)) {
        EXPECT_TRUE(std::isinf(age));
    }

    // Water going round four cells for ever, which no head can make but a
    // rounding might: the paths give up once they have crossed more faces
    // than there are cells, said as a stagnation, rather than circling.
    face_flows circling{
        2, 2, 1.0, 1.0, 0.5, 0, {0.0, 1.0, 0.0, 0.0, -1.0, 0.0}, {0.0, 0.0, -1.0, 1.0, 0.0, 0.0}};
    const path_end round = track_path(circling, porosity, {1, 1, 0.5, 0.5}, tracking::forward);
    EXPECT_EQ(round.face, section_face::none);
    EXPECT_EQ(round.crossings, 5);
    for (double age : cell_ages(circling, porosity)) {
        EXPECT_TRUE(std::isinf(age));
    }

    // Flows so far below any other that they are noise, at subnormal speeds
    // that no double can time across a cell: the particle never gets
    // across, and the water's age is infinite, not the NaN that an infinite
    // time's arithmetic would make of it.
    const double tiny = 8.0 * std::numeric_limits<double>::denorm_min();
    face_flows creeping{1, 2, 1.0, 1.0, 0.5, 0, {tiny, tiny, tiny}, std::vector<double>(4, 0.0)};
    std::vector<path_point> crept;
    const path_end creep = track_path(creeping, porosity, {1, 1, 0.5, 0.5}, tracking::forward, &crept);
    EXPECT_EQ(creep.face, section_face::none);
    for (const path_point& q : crept) {
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.depth) && std::isfinite(q.time));
    }
    for (double age : cell_ages(creeping, porosity)) {
        EXPECT_TRUE(std::isinf(age)) << age;
    }

    section_parameters level;
    level.top_step = 0.0;
    const solved still(level);
    EXPECT_EQ(bits(still.inflow), bits(0.0));
    EXPECT_TRUE(release_points(still.flows, 10).empty());
    EXPECT_EQ(bits(swept_area(still.flows)), bits(0.0));
    for (double age : cell_ages(still.flows, porosity)) {
        ASSERT_TRUE(std::isinf(age));
    }
}

// The flow-weighted quantiles of the sorted times, each particle at (k -
// 1/2) / K of the flow, and the stagnated particles left out.
TEST(particle_tracking, weighs_the_travel_times_by_flow)
{
    const std::vector<double> sorted = {1.0, 2.0, 3.0, 4.0};
    const struct {
        double p;
        double quantile;
    } cases[] = {{0.0, 1.0}, {0.1, 1.0}, {0.125, 1.0}, {0.25, 1.5},
                 {0.5, 2.5}, {0.8, 3.7}, {0.875, 4.0}, {1.0, 4.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(flow_quantile(sorted, c.p), c.quantile) << c.p;
    }
    const double never = std::numeric_limits<double>::infinity();
    const travel_time_distribution d = distribution_of({4.0, never, 1.0, 3.0, 2.0}, 2.0, 10.0, 0.5);
    EXPECT_EQ(d.particles, 5);
    EXPECT_EQ(d.stagnated, 1);
    EXPECT_EQ(bits(d.mean), bits(2.5));
    EXPECT_EQ(bits(d.median), bits(2.5));
    EXPECT_EQ(bits(d.identity), bits(2.5));
    EXPECT_TRUE(std::isnan(flow_quantile({}, 0.5)));
    // The mean of a plain sum would lose the 1 beside 2^53 and the 2 beside
    // 2^54: the carried roundings give the sum 2^54 + 3, rounded once.
    const travel_time_distribution wide = distribution_of({0x1p53 + 2.0, 1.0, 0x1p53}, 1.0, 1.0, 1.0);
    EXPECT_EQ(bits(wide.mean), bits((0x1p54 + 4.0) / 3.0));
}

} // namespace
} // namespace aquifer2d
