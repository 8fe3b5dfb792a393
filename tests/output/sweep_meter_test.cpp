#include "output/sweep_meter.hpp"

#include "support/support.hpp"

#include <gtest/gtest.h>
#include <string>

namespace aquifer2d {
namespace {

// The lines a run shows by the seconds of its reports: none in the first
// second, then one a quarter of a second at most, each back at the line's
// start and padded over a longer one before it.
TEST(sweep_meter, shows_a_line_after_the_delay_at_a_modest_rate)
{
    testing::captured_stream err;
    sweep_meter meter{&err.stream, "prog", 1e-4};
    const struct {
        int sweep;
        double sum;
        double seconds;
        const char* shown; // the text written, or "" for none
    } reports[] = {
        {1, 3.5, 0.0, ""},
        {700, 0.25, 0.999, ""},
        {701, 0.125, 1.0, "\rprog: sweep 701, corrections 0.125, tolerance 0.0001, 1.0 s"},
        {702, 0.1, 1.2, ""},
        {9999, 0.00123456, 1.25, "\rprog: sweep 9999, corrections 0.00123, tolerance 0.0001, 1.2 s"},
        {10000, 0.0012, 1.4, ""},
        {10001, 2.0, 1.5, "\rprog: sweep 10001, corrections 2, tolerance 0.0001, 1.5 s     "},
    };
    std::string expected;
    for (const auto& r : reports) {
        show_sweep(meter, r.sweep, r.sum, r.seconds);
        expected += r.shown;
        EXPECT_EQ(err.text(), expected) << "sweep " << r.sweep;
    }
}

// Cleared, the line leaves blanks and the cursor where it began, and the
// stream's state as before it; a run that showed nothing writes nothing.
TEST(sweep_meter, clears_only_a_line_it_showed)
{
    testing::captured_stream err;
    sweep_meter meter{&err.stream, "prog", 1e-4};
    show_sweep(meter, 10, 0.5, 0.5);
    clear_meter(meter);
    EXPECT_EQ(err.text(), "");
    EXPECT_FALSE(err.stream.mid_line);

    show_sweep(meter, 20, 0.5, 1.5);
    const std::string line = err.text();
    EXPECT_TRUE(err.stream.mid_line);
    clear_meter(meter);
    EXPECT_EQ(err.text(), line + "\r" + std::string(line.size() - 1, ' ') + "\r");
    EXPECT_FALSE(err.stream.mid_line);
    // Once cleared, a later line waits out the delay again from its own
    // start, as a new run of sweeps would.
    clear_meter(meter);
    EXPECT_EQ(err.text(), line + "\r" + std::string(line.size() - 1, ' ') + "\r");

    // After several lines the state restored is still the one before the
    // first, not the mid-line state the first left: either way.
    for (const bool mid_line : {false, true}) {
        testing::captured_stream again;
        again.stream.mid_line = mid_line;
        sweep_meter shown{&again.stream, "prog", 1e-4};
        show_sweep(shown, 30, 0.5, 1.0);
        show_sweep(shown, 40, 0.25, 1.5);
        show_sweep(shown, 50, 0.125, 2.0);
        clear_meter(shown);
        EXPECT_EQ(again.stream.mid_line, mid_line) << "mid-line before the first line: " << mid_line;
    }
}

// A line never wider than a terminal's 80 columns: it would wrap, and "\r"
// would rewrite only its last part.
TEST(sweep_meter, keeps_the_line_within_eighty_columns)
{
    testing::captured_stream err;
    sweep_meter meter{&err.stream, "aquifer2d-flow", 1.2345e-300};
    show_sweep(meter, 2147483647, -1.2345e300, 123456789.0);
    const std::string text = err.text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '\r');
    EXPECT_LT(text.size() - 1, 80U);
    EXPECT_EQ(text.substr(1, 35), "aquifer2d-flow: sweep 2147483647, c");
}

} // namespace
} // namespace aquifer2d
