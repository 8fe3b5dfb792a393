#include "output/path_report.hpp"

#include "flow/particle_tracking.hpp"
#include "support/support.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace aquifer2d {
namespace {

// Two cells of a row, 2 wide and 0.5 high, the left side at x = 1, under
// the one row that a top of recharge refined 3 times keeps above: the row
// at depth 1.
face_flows fixture_flows()
{
    return {1, 2, 2.0, 0.5, 1.0, 1, {0.0, 1.0, 0.0}, {0.5, 0.5, 0.0, 0.0}};
}

// Each path's lines, the last naming its boundary, a blank line after it;
// a stagnation point said as such.
TEST(path_report, prints_each_path_as_a_block)
{
    testing::captured_stream out;
    print_tracking_header(out.stream, "--paths", fixture_flows(), 3, 0.25, 2, 1.0);
    print_paths_columns(out.stream);
    print_path(out.stream, 1, {{2.5, 0.25, 0.0}, {3.0, 0.4, 1.5}, {4.0, 0.75, 1e-7}}, section_face::base);
    print_path(out.stream, 2, {{1.0, 0.5, 0.0}}, section_face::none);
    EXPECT_EQ(out.text(), "# aquifer2d-flow --paths\n"
                          "# columns 2\n"
                          "# solved_rows 1\n"
                          "# refine 3\n"
                          "# dx 2\n"
                          "# dy 0.5\n"
                          "# porosity 0.25\n"
                          "# particles 2\n"
                          "# inflow 1\n"
                          "# path x depth time boundary\n"
                          "1 2.5 0.25 0\n"
                          "1 3 0.4 1.5\n"
                          "1 4 0.75 1e-07 base\n"
                          "\n"
                          "2 1 0.5 0 stagnation\n"
                          "\n");
}

// The distribution's figures, the ages by row at the rows' depths (inf
// where the water did not come from an inflow face), then the particles.
TEST(path_report, prints_the_ages_and_the_distribution)
{
    testing::captured_stream out;
    const double never = std::numeric_limits<double>::infinity();
    const travel_time_distribution d{2, 1, 1.0, 1.0, 3.5, 0.25, 3.5, 3.5, 3.5};
    print_ages(
        out.stream, fixture_flows(), {0.125, never}, d,
        {{2.0, 0.25, 5.0, 0.25, 3.5, section_face::top}, {3.0, 0.25, 4.0, 0.5, never, section_face::none}});
    EXPECT_EQ(out.text(), "# stagnated 1\n"
                          "# swept_area 1\n"
                          "# mean_travel_time 3.5\n"
                          "# porosity_area_over_flow 0.25\n"
                          "# median_travel_time 3.5\n"
                          "# travel_time_10 3.5\n"
                          "# travel_time_90 3.5\n"
                          "# column row x depth age\n"
                          "1 1 2 1 0.125\n"
                          "2 1 4 1 inf\n"
                          "\n"
                          "\n"
                          "# particle x depth exit_x exit_depth travel_time boundary\n"
                          "1 2 0.25 5 0.25 3.5 top\n"
                          "2 3 0.25 4 0.5 inf stagnation\n");
}

} // namespace
} // namespace aquifer2d
