// The files that describe a site: what they may hold, what they are read as,
// and what a fault in one is said as.
#include "site_files.hpp"

#include "support/support.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace aquifer2d {
namespace {

using testing::bits;

// Blank lines, lines of blanks and comments, indented or not, are skipped;
// fields are between spaces and tabs; a line may end in CR LF, and the last
// without either. Values go row by row, kx and kz of each pair apart.
TEST(site_files, a_conductivity_grid_reads_its_pairs_row_by_row)
{
    const std::string_view text = "# kx kz, the top row first\r\n"
                                  "\n"
                                  "1 0.5  2.5\t1e-3\r\n"
                                  "   # an indented comment\n"
                                  " \t \n"
                                  "\t1e2 7 +0.1 3 # a comment after the values";
    std::vector<double> along;
    std::vector<double> across;
    std::string error;
    ASSERT_TRUE(parse_conductivity_grid(text, 2, 2, along, across, error)) << error;
    const std::vector<double> kx = {1.0, 2.5, 100.0, 0.1};
    const std::vector<double> kz = {0.5, 1e-3, 7.0, 3.0};
    ASSERT_EQ(along.size(), kx.size());
    ASSERT_EQ(across.size(), kz.size());
    for (std::size_t k = 0; k < kx.size(); ++k) {
        EXPECT_EQ(bits(along[k]), bits(kx[k])) << k;
        EXPECT_EQ(bits(across[k]), bits(kz[k])) << k;
    }
    // What a failed parse left is no grid: a new parse starts afresh.
    ASSERT_TRUE(parse_conductivity_grid("4 4 4 4\n4 4 4 4\n", 2, 2, along, across, error));
    EXPECT_EQ(along.size(), 4U);
}

struct refused_text {
    const char* name;
    std::string_view text;
    const char* error;
};

// Each fault at the line it is on, counted from 1 with the skipped lines
// and those that end in CR LF; a field shown as it is, up to 40 bytes, any
// byte that is not printable as '?'.
TEST(site_files, a_conductivity_grid_is_refused_at_the_line_of_its_fault)
{
    const refused_text cases[] = {
        {"empty", "", "the file has no rows, not the section's 2"},
        {"comments_only", "# nothing\n\n", "the file has no rows, not the section's 2"},
        {"too_few_rows", "1 1 2 2\n", "line 1: the file ends after 1 of its 2 rows"},
        {"too_many_rows", "1 1 2 2\n1 1 2 2\n\n# more\n1 1 2 2\n", "line 5: more than the section's 2 rows"},
        {"too_few_pairs", "1 1 2 2\n1 1\n", "line 2: the row has 1 of its 2 pairs \"kx kz\""},
        {"a_kx_alone", "1 1 2\n1 1 2 2\n", "line 1: the row has 1 of its 2 pairs \"kx kz\" and a kx alone"},
        {"too_many_pairs", "1 1 2 2 3\n1 1 2 2\n", "line 1: more than the row's 2 pairs: '3'"},
        {"a_comment_and_too_many_pairs", "1 1 2 2 # top\n1 1 2 2 3 # more\n",
         "line 2: more than the row's 2 pairs: '3'"},
        {"not_a_number", "# kx kz\n\n1 1 x 2\n1 1 2 2\n", "line 3: 'x' is not a finite number"},
        {"a_comma", "1,5 1 2 2\n1 1 2 2\n", "line 1: '1,5' is not a finite number"},
        {"a_number_and_more", "1 1 2kx 2\n1 1 2 2\n", "line 1: '2kx' is not a finite number"},
        {"nan", "1 1 2 2\n1 nan 2 2\n", "line 2: 'nan' is not a finite number"},
        {"infinity", "1 1 2 2\n1 1 inf 2\n", "line 2: 'inf' is not a finite number"},
        {"beyond_a_double", "1 1 2 2\n1 1 2 1e999\n", "line 2: '1e999' is out of the range of a double"},
        {"a_plus_and_a_minus", "1 1 2 2\n1 1 2 +-3\n", "line 2: '+-3' is not a finite number"},
        {"zero_after_crlf", "1 1 2 2\r\n1 1 0 2\r\n", "line 2: '0' is not greater than 0"},
        {"minus_zero", "1 -0 2 2\n1 1 2 2\n", "line 1: '-0' is not greater than 0"},
        {"negative", "1 1 2 2\n1 1 2 -3\n", "line 2: '-3' is not greater than 0"},
        {"a_control_byte", "1 1 2 2\n1 1 \x01\xff 2\n",
         "line 2: '?"
         "?' is not a finite number"},
        {"a_long_field", "1 1 2 2\n1 1 2 kx_kx_kx_kx_kx_kx_kx_kx_kx_kx_kx_kx_kx_kx_kx_kx_kx\n",
         "line 2: 'kx_kx_kx_kx_kx_kx_kx_kx_kx_kx_kx_kx_kx_k...' is not a finite number"},
    };
    for (const refused_text& c : cases) {
        std::vector<double> along;
        std::vector<double> across;
        std::string error;
        EXPECT_FALSE(parse_conductivity_grid(c.text, 2, 2, along, across, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(site_files, a_water_table_reads_its_points)
{
    const std::string_view text = "# x head\r\n"
                                  "0 1.25\r\n"
                                  "\r\n"
                                  "  2.5\t-0.5\n"
                                  "1e3 3\n"
                                  "2e3 -0";
    std::vector<table_point> points;
    std::string error;
    ASSERT_TRUE(parse_water_table(text, points, error)) << error;
    // A zero with a sign read as 0, as no head is printed "-0".
    const std::vector<table_point> expected = {{0.0, 1.25}, {2.5, -0.5}, {1000.0, 3.0}, {2000.0, 0.0}};
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(bits(points[k].x), bits(expected[k].x)) << k;
        EXPECT_EQ(bits(points[k].head), bits(expected[k].head)) << k;
    }
}

TEST(site_files, a_water_table_is_refused_at_the_line_of_its_fault)
{
    const refused_text cases[] = {
        {"empty", "", "the file has no points; the water table needs at least two"},
        {"comments_only", "# x head\n", "the file has no points; the water table needs at least two"},
        {"one_point", "0 1\n", "line 1: the water table needs at least two points"},
        {"one_point_and_comments", "# x head\n0 1\n\n", "line 3: the water table needs at least two points"},
        {"x_alone", "0 1\r\n2\r\n", "line 2: a line needs two numbers, \"x head\""},
        {"three_numbers", "0 1\n2 3 4\n", "line 2: more than \"x head\": '4'"},
        {"x_repeated", "0 1\n# next\n0 2\n", "line 3: x does not increase from the line before"},
        {"x_falling", "0 1\n2 1\n1 1\n", "line 3: x does not increase from the line before"},
        {"not_a_number", "0 1\nx 2\n", "line 2: 'x' is not a finite number"},
        {"nan_head", "0 nan\n1 1\n", "line 1: 'nan' is not a finite number"},
        {"infinite_x", "0 1\n-inf 1\n", "line 2: '-inf' is not a finite number"},
        {"x_apart_beyond_a_double", "-1e308 0\n# next\n1e308 2\n",
         "line 3: x '1e308' differs from the point before's by more than a double holds"},
        {"heads_apart_beyond_a_double", "0 -1e308\n1 1e308\n",
         "line 2: the head '1e308' differs from the point before's by more than a double holds"},
    };
    for (const refused_text& c : cases) {
        std::vector<table_point> points;
        std::string error;
        EXPECT_FALSE(parse_water_table(c.text, points, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// A file of this test's own, in the tests' working directory (each build's
// own), removed when the test ends.
struct scratch_file {
    std::string path;

    scratch_file(const std::string& name, const std::string& bytes) : path("site_files_test." + name + ".txt")
    {
        std::FILE* const file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr) << path;
        if (file != nullptr) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
            EXPECT_EQ(std::fclose(file), 0);
        }
    }
    scratch_file(const scratch_file&) = delete;
    scratch_file& operator=(const scratch_file&) = delete;
    ~scratch_file() { std::remove(path.c_str()); }
};

// Read whole, every byte as it is, up to the bound and refused one byte
// beyond it, across the blocks it is read in.
TEST(site_files, a_text_file_is_read_whole_within_its_bound)
{
    std::string bytes(150000, 'x');
    bytes[0] = '\0';
    bytes[70000] = '\r';
    bytes.back() = '\n';
    const scratch_file file("bound", bytes);
    std::string text;
    std::string error;
    ASSERT_TRUE(read_text_file(file.path, bytes.size(), text, error)) << error;
    EXPECT_EQ(text, bytes);
    EXPECT_FALSE(read_text_file(file.path, bytes.size() - 1, text, error));
    EXPECT_EQ(error, "larger than the 149999 bytes it may hold");
    EXPECT_FALSE(read_text_file(file.path, 10, text, error));
    EXPECT_EQ(error, "larger than the 10 bytes it may hold");

    const scratch_file empty("empty", "");
    text = "left over";
    ASSERT_TRUE(read_text_file(empty.path, 0, text, error)) << error;
    EXPECT_EQ(text, "");
}

TEST(site_files, a_file_that_cannot_be_read_says_why)
{
    std::string text;
    std::string error;
    EXPECT_FALSE(read_text_file("site_files_test.no_such_file.txt", 1000, text, error));
    EXPECT_EQ(error, std::strerror(ENOENT));
    // A directory opens on some systems and fails on reading, on others it
    // does not open: refused either way, with the system's reason.
    error.clear();
    EXPECT_FALSE(read_text_file(".", 1000, text, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace aquifer2d
