#include "output/head_table.hpp"

#include "flow/grid.hpp"
#include "flow/relaxation.hpp"
#include "support/support.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace aquifer2d {
namespace {

struct printed_table {
    std::string err;
    std::vector<std::string> rows; // standard output, line by line
};

printed_table print()
{
    testing::captured_stream out;
    testing::captured_stream err;
    print_table(out.stream, err.stream, head);
    printed_table printed{err.text(), {}};
    std::istringstream lines(out.text());
    for (std::string line; std::getline(lines, line);) {
        printed.rows.push_back(line);
    }
    return printed;
}

std::string field(const printed_table& table, int i, int j)
{
    return table.rows.at(static_cast<std::size_t>(i)).substr(static_cast<std::size_t>(6 * (j - 1)), 6);
}

// A grid whose every printed cell is distinct, with ghost columns that must
// not show: (i, j) holds i / 10 + j / 1000.
class head_table_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::reset_problem();
        for (int i = 0; i < grid_rows; ++i) {
            for (int j = 0; j < grid_columns; ++j) {
                head[i][j] = (j < first_column || j > last_column) ? 9.875 : i / 10.0 + j / 1000.0;
            }
        }
    }
};

TEST_F(head_table_fixture, header_and_labels_go_to_standard_error)
{
    // Three blanks, then the column numbers in six characters each.
    const printed_table table = print();
    const std::size_t header_size = 3 + 100 * 6 + 1;
    ASSERT_EQ(table.err.size(), header_size + 33);
    const std::string header = table.err.substr(0, header_size);
    EXPECT_EQ(header.substr(0, 21), "        1     2     3");
    EXPECT_EQ(header.substr(3 + 8 * 6, 18), "     9    10    11");
    EXPECT_EQ(header.substr(3 + 97 * 6), "    98    99   100\n");
    EXPECT_EQ(table.err.substr(header_size), " 0: 1: 2: 3: 4: 5: 6: 7: 8: 9:10:");
}

TEST_F(head_table_fixture, numbers_go_to_standard_output_in_six_character_fields)
{
    const printed_table table = print();
    ASSERT_EQ(table.rows.size(), 11U);
    for (const std::string& row : table.rows) {
        EXPECT_EQ(row.size(), 600U);
        EXPECT_EQ(row.find("9.875"), std::string::npos) << "a ghost column was printed";
    }
    EXPECT_EQ(field(table, 0, 1), " 0.001");
    EXPECT_EQ(field(table, 3, 42), " 0.342");
    EXPECT_EQ(field(table, 10, 1), " 1.001");
    EXPECT_EQ(field(table, 10, 100), " 1.100");
}

// A value too long for the row's buffer is written on its own, in its place.
TEST_F(head_table_fixture, a_long_value_keeps_its_place_in_the_row)
{
    head[4][1] = -0x1p70;
    head[4][50] = 123456789012.5;
    head[4][100] = std::numeric_limits<double>::infinity();
    const printed_table table = print();
    ASSERT_EQ(table.rows.size(), 11U);
    const std::string& row = table.rows[4];
    const std::string huge = "-1180591620717411303424.000";
    ASSERT_EQ(row.substr(0, huge.size()), huge);
    EXPECT_EQ(row.substr(huge.size(), 6), " 0.402");
    const std::size_t at = row.find("123456789012.500");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(row.substr(at - 6, 6), " 0.449");
    EXPECT_EQ(row.substr(at + 16, 6), " 0.451");
    EXPECT_EQ(row.substr(row.size() - 12), " 0.499   inf");
    EXPECT_EQ(table.rows[5].size(), 600U);
}

// The widest values written a row at a time: just below -1e9 in magnitude,
// they round to ten whole digits and a sign, and a row of them fills the
// row's buffer to its last character.
TEST_F(head_table_fixture, a_row_of_the_widest_short_values_is_whole)
{
    const double widest = -std::nextafter(1e9, 0.0);
    for (int j = first_column; j <= last_column; ++j) {
        head[7][j] = widest;
    }
    const printed_table table = print();
    ASSERT_EQ(table.rows.size(), 11U);
    std::string expected;
    for (int j = first_column; j <= last_column; ++j) {
        expected += "-1000000000.000";
    }
    EXPECT_EQ(table.rows[7], expected);
    EXPECT_EQ(table.rows[8].size(), 600U);
}

// The converged table, at the cells that tell a correct run from a nearly
// correct one: the near-tie top heads, the edges, and (8, 14), which a run
// stopped two sweeps early prints as 0.457.
TEST(head_table, converged_heads_print_as_expected)
{
    testing::reset_problem();
    testing::recorded_solve recorded;
    solve_literal(recorded.follow());
    const printed_table table = print();
    const struct {
        int i, j;
        const char* text;
    } cases[] = {
        {0, 1, " 0.000"},   {0, 2, " 0.010"},  {0, 6, " 0.050"},   {0, 16, " 0.151"},  {0, 26, " 0.253"},
        {0, 36, " 0.353"},  {0, 50, " 0.495"}, {0, 96, " 0.959"},  {0, 100, " 1.000"}, {1, 1, " 0.175"},
        {1, 100, " 0.824"}, {9, 1, " 0.458"},  {9, 100, " 0.542"}, {8, 3, " 0.454"},   {8, 14, " 0.458"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(field(table, c.i, c.j), c.text) << "cell " << c.i << ", " << c.j;
    }
    EXPECT_EQ(table.rows.at(10), table.rows.at(9)) << "the lagging ghost row prints as row 9";
}

} // namespace
} // namespace aquifer2d
