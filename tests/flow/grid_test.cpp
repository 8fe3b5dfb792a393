#include "flow/grid.hpp"

#include "support/support.hpp"

#include <charconv>
#include <gtest/gtest.h>
#include <string>

namespace aquifer2d {
namespace {

using testing::bits;

std::string exact_digits(double x)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 19).ptr;
    return {text, end};
}

TEST(grid, init_problem_sets_the_top_heads_but_leaves_the_grid_at_zero)
{
    testing::reset_problem();
    for (const auto& row : head) {
        for (double cell : row) {
            EXPECT_EQ(bits(cell), bits(0.0));
        }
    }
}

// Ten top heads lie within 1e-16 of a three-decimal tie; only column 26 lies
// above its tie. The printed table depends on these exact doubles, each a
// product rounded once: heads summed step by step from the left end off them
// at column 100.
TEST(grid, top_heads_near_a_rounding_tie_are_the_rounded_products)
{
    testing::reset_problem();
    const struct {
        int column;
        const char* digits;
    } cases[] = {
        {1, "0.0000000000000000000"},   {2, "0.0100999999999999996"},  {6, "0.0504999999999999963"},
        {16, "0.1514999999999999958"},  {26, "0.2525000000000000022"}, {36, "0.3534999999999999809"},
        {46, "0.4544999999999999596"},  {56, "0.5554999999999999938"}, {66, "0.6564999999999999725"},
        {76, "0.7574999999999999512"},  {86, "0.8584999999999999298"}, {96, "0.9594999999999999085"},
        {100, "0.9999000000000000110"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exact_digits(top_head[c.column]), c.digits) << "column " << c.column;
    }
}

} // namespace
} // namespace aquifer2d
