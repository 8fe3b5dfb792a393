// aquifer2d-flow's command line as it is read: the values the options set.
#include "flow_options.hpp"

#include "support/support.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace aquifer2d {
namespace {

using testing::bits;
using testing::captured_stream;

struct signed_zero_case {
    const char* name;
    std::vector<const char*> arguments;
    double (*value)(const flow_request& r);
};

double value_of(const std::optional<double>& value)
{
    // A value not set fails the comparison with 0's bits.
    return value.value_or(1.0);
}

// A zero written with its sign is read as 0 by every option of a number
// that may be 0, so that no output prints "-0".
TEST(flow_options, a_zero_with_a_sign_is_read_as_zero)
{
    const signed_zero_case cases[] = {
        {"left_head",
         {"--left-head", "-0"},
         [](const flow_request& r) { return value_of(r.section.left_head); }},
        {"right_head",
         {"--right-head=-0.0"},
         [](const flow_request& r) { return value_of(r.section.right_head); }},
        {"base_head",
         {"--base-head", "-0e5"},
         [](const flow_request& r) { return value_of(r.section.base_head); }},
        {"recharge",
         {"--recharge", "-0", "--left-head", "1"},
         [](const flow_request& r) { return value_of(r.section.recharge); }},
        {"top_step", {"--top-step", "-0"}, [](const flow_request& r) { return r.section.top_step; }},
        {"relief", {"--relief", "-0"}, [](const flow_request& r) { return r.section.relief; }},
        {"layer_top",
         {"--layer", "-0:3:1:1"},
         [](const flow_request& r) { return r.section.zones.at(0).top; }},
        {"zone_left",
         {"--zone", "-0:3:1:2:1:1"},
         [](const flow_request& r) { return r.section.zones.at(0).left; }},
    };
    for (const signed_zero_case& c : cases) {
        flow_request r;
        captured_stream err;
        ASSERT_TRUE(parse_flow_arguments(c.arguments, r, err.stream)) << c.name << ": " << err.text();
        EXPECT_EQ(bits(c.value(r)), bits(0.0)) << c.name;
    }
}

} // namespace
} // namespace aquifer2d
