#include "output/fields.hpp"

#include "flow/grid.hpp"
#include "support/support.hpp"

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace aquifer2d {
namespace {

std::string int_field(int value, int width)
{
    char text[int_field_room(8)];
    return {text, put_int(text, value, width)};
}

std::string fixed_field(double value, int decimals, int width)
{
    char text[fixed_field_room(9, 6)];
    return {text, put_fixed(text, value, decimals, width)};
}

TEST(fields, integers_are_right_aligned_and_never_truncated)
{
    EXPECT_EQ(int_field(1, 6), "     1");
    EXPECT_EQ(int_field(100, 6), "   100");
    EXPECT_EQ(int_field(10, 2), "10");
    EXPECT_EQ(int_field(4084, 4), "4084");
    EXPECT_EQ(int_field(12345, 4), "12345");
    EXPECT_EQ(int_field(-7, 4), "  -7");
    EXPECT_EQ(int_field(-2147483647 - 1, 0), "-2147483648");
}

// Every digit count on both sides of each power of ten, the extremes and
// random values, in every width up to one past the longest.
TEST(fields, integers_agree_with_the_general_conversion)
{
    std::vector<int> values = {0, 2147483647, -2147483647 - 1};
    for (long long power = 1; power <= 1000000000; power *= 10) {
        for (long long near : {power - 1, power, power + 1}) {
            values.push_back(static_cast<int>(near));
            values.push_back(static_cast<int>(-near));
        }
    }
    std::mt19937 random(20261220);
    for (int k = 0; k < 10000; ++k) {
        values.push_back(static_cast<int>(random()));
    }
    for (int value : values) {
        char digits[int_field_room(0)];
        const std::string general(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        for (int width = 0; width <= 12; ++width) {
            const std::size_t blanks = general.size() < static_cast<std::size_t>(width)
                                           ? static_cast<std::size_t>(width) - general.size()
                                           : 0;
            char text[int_field_room(12)];
            ASSERT_EQ(std::string(text, put_int(text, value, width)), std::string(blanks, ' ') + general)
                << "value " << value << " in width " << width;
        }
    }
}

TEST(fields, doubles_are_fixed_right_aligned_and_never_truncated)
{
    EXPECT_EQ(fixed_field(3.7325012, 6, 0), "3.732501");
    EXPECT_EQ(fixed_field(0.0, 3, 6), " 0.000");
    EXPECT_EQ(fixed_field(1.0, 3, 6), " 1.000");
    EXPECT_EQ(fixed_field(0.9999, 3, 6), " 1.000");
    EXPECT_EQ(fixed_field(12.5, 3, 6), "12.500");
    EXPECT_EQ(fixed_field(123.25, 3, 6), "123.250");
    EXPECT_EQ(fixed_field(-0.0004, 3, 6), "-0.000");
    EXPECT_EQ(fixed_field(1e300, 0, 0).size(), 301U);
}

// The top heads of columns 6, 16, ..., 96 lie within 1e-16 of a tie. Their
// exact binary values decide the third decimal; scaling by 1000 first rounds
// the tie away and prints other digits in half of them.
TEST(fields, near_ties_round_by_the_exact_binary_value)
{
    testing::reset_problem();
    const char* expected[] = {" 0.050", " 0.151", " 0.253", " 0.353", " 0.454",
                              " 0.555", " 0.656", " 0.757", " 0.858", " 0.959"};
    int naive_differs = 0;
    for (int k = 0; k < 10; ++k) {
        const double value = top_head[6 + 10 * k];
        EXPECT_EQ(fixed_field(value, 3, 6), expected[k]) << "column " << 6 + 10 * k;
        naive_differs += fixed_field(std::round(value * 1000.0) / 1000.0, 3, 6) != expected[k];
    }
    EXPECT_EQ(naive_differs, 5);
}

// The fields compute their digits from the exact binary value, one path
// for magnitudes below 1e9, written in place for each count of decimals,
// another for the rest; both must give the general conversion's text for
// every double, the binary ties that round to even, the infinities and the
// NaNs included, in widths shorter than, equal to and longer than the text.
TEST(fields, every_double_agrees_with_the_general_conversion)
{
    std::mt19937_64 random(20261220);
    std::vector<double> values = {0.0,         -0.0, 0.5,     1.5,    2.5,       0.0078125, 1.0 / 1024,
                                  999999999.5, 5e-7, -0.0004, 1e-300, 3.7325012, 0.0001};
    // The largest short values, which round up to ten whole digits.
    values.push_back(std::nextafter(1e9, 0.0));
    values.push_back(-std::nextafter(1e9, 0.0));
    // The long path: ties at and above 1e9, the last fractions below 2^53,
    // the whole numbers from there to the largest double.
    for (double v : {1e9, 1e9 + 0.5, 1e9 + 1.5, 1e9 + 0.25, 1e9 + 0.75, 0x1p52 + 0.5, 0x1p53 - 1.0, 0x1p53,
                     1e22, 0x1p1023 * 1.9999999999999998}) {
        values.push_back(v);
        values.push_back(-v);
    }
    for (int k = 0; k < 100000; ++k) {
        const std::uint64_t bits = random();
        values.push_back(std::bit_cast<double>(bits)); // anything at all
        values.push_back(std::ldexp(static_cast<double>(bits >> 11), -static_cast<int>(bits % 90))); // small
        values.push_back(static_cast<double>(bits % 2000000001) / 2e6 / 128.0); // near decimal ties
    }
    int differing = 0;
    int width = 0;
    for (double value : values) {
        for (int decimals = 0; decimals <= 9; ++decimals) {
            width = (width + 1) % 17;
            char general[fixed_field_room(9, 0)];
            const char* general_end =
                std::to_chars(general, general + sizeof general, value, std::chars_format::fixed, decimals)
                    .ptr;
            std::string expected(general, static_cast<std::size_t>(general_end - general));
            if (expected.size() < static_cast<std::size_t>(width)) {
                expected.insert(0, static_cast<std::size_t>(width) - expected.size(), ' ');
            }
            const std::string printed = fixed_field(value, decimals, width);
            if (printed != expected && ++differing <= 5) {
                ADD_FAILURE() << "value " << std::bit_cast<std::uint64_t>(value) << " with " << decimals
                              << " decimals in width " << width << ": '" << printed << "' instead of '"
                              << expected << "'";
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

// The process never sets a locale, but code that one day does must not
// change the decimal point. The test needs a locale whose decimal point is a
// comma, and says so when the machine has none (CI generates de_DE.UTF-8).
TEST(fields, a_process_locale_does_not_change_the_fields)
{
    const char* chosen = nullptr;
    for (const char* name :
         {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name) != nullptr &&
            std::string_view(std::localeconv()->decimal_point) == ",") {
            chosen = name;
            break;
        }
        std::setlocale(LC_ALL, "C");
    }
    if (chosen == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma installed (for example: localedef -i de_DE -f UTF-8 "
                        "de_DE.UTF-8)";
    }
    // printf itself now writes the comma; the fields must not.
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.3f", 0.4575);
    const std::string with_locale = printed;
    const std::string field = fixed_field(0.4575, 3, 6);
    const std::string small = fixed_field(0.0001, 6, 0);
    const std::string huge = fixed_field(0x1p70, 1, 0);
    const std::string integer = int_field(1234567, 8);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(with_locale, "0,458") << "in " << chosen;
    EXPECT_EQ(field, " 0.458");
    EXPECT_EQ(small, "0.000100");
    EXPECT_EQ(huge, "1180591620717411303424.0");
    EXPECT_EQ(integer, " 1234567");
}

} // namespace
} // namespace aquifer2d
