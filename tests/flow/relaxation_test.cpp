#include "flow/relaxation.hpp"

#include "flow/grid.hpp"
#include "support/support.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace aquifer2d {
namespace {

using testing::lines_of;

using testing::bits;

TEST(relaxation, solve_literal_logs_every_sweep_and_stops_after_sweep_4084)
{
    testing::reset_problem();
    testing::captured_stream log;
    solve_literal(log.stream);
    const std::string text = log.text();
    const std::vector<std::string> lines = lines_of(text);

    ASSERT_EQ(lines.size(), 4084U);
    EXPECT_EQ(text.size(), 4084U * 30U);
    const struct {
        int sweep;
        const char* line;
    } checkpoints[] = {
        {1, "IT:   1  Sum. of Cor.3.732501"},    {2, "IT:   2  Sum. of Cor.3.483672"},
        {3, "IT:   3  Sum. of Cor.3.266479"},    {10, "IT:  10  Sum. of Cor.2.310533"},
        {100, "IT: 100  Sum. of Cor.0.794789"},  {1000, "IT:1000  Sum. of Cor.0.093884"},
        {2000, "IT:2000  Sum. of Cor.0.010202"}, {3000, "IT:3000  Sum. of Cor.0.001109"},
        {4000, "IT:4000  Sum. of Cor.0.000120"}, {4078, "IT:4078  Sum. of Cor.0.000101"},
        {4081, "IT:4081  Sum. of Cor.0.000101"}, {4082, "IT:4082  Sum. of Cor.0.000100"},
        {4084, "IT:4084  Sum. of Cor.0.000100"},
    };
    for (const auto& c : checkpoints) {
        EXPECT_EQ(lines[static_cast<std::size_t>(c.sweep - 1)], c.line);
    }
}

// Lines go out in groups; a sum too long for a line's room is written on its
// own between the lines around it.
TEST(relaxation, log_progress_writes_every_line_in_order)
{
    std::vector<double> sums(150, 0.5);
    sums[70] = 2.5e15;
    sums[149] = -0x1p70;
    testing::captured_stream log;
    log_progress(log.stream, 3999, sums);
    const std::vector<std::string> lines = lines_of(log.text());
    ASSERT_EQ(lines.size(), 150U);
    EXPECT_EQ(lines[0], "IT:3999  Sum. of Cor.0.500000");
    EXPECT_EQ(lines[69], "IT:4068  Sum. of Cor.0.500000");
    EXPECT_EQ(lines[70], "IT:4069  Sum. of Cor.2500000000000000.000000");
    EXPECT_EQ(lines[71], "IT:4070  Sum. of Cor.0.500000");
    EXPECT_EQ(lines[148], "IT:4147  Sum. of Cor.0.500000");
    EXPECT_EQ(lines[149], "IT:4148  Sum. of Cor.-1180591620717411303424.000000");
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

} // namespace
} // namespace aquifer2d
