#include "output/sweep_meter.hpp"

#include "support/support.hpp"

#include <climits>
#include <cmath>
#include <cstdio>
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
        {701, 0.125, 1.0, "\rprog: sweep 701, sum 0.125, tolerance 0.0001, 1.0 s"},
        {702, 0.1, 1.2, ""},
        {9999, 0.00123456, 1.25, "\rprog: sweep 9999, sum 0.00123, tolerance 0.0001, 1.2 s"},
        {10000, 0.0012, 1.4, ""},
        {10001, 2.0, 1.5, "\rprog: sweep 10001, sum 2, tolerance 0.0001, 1.5 s     "},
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

// A line never wider than a terminal's 80 columns, for the widest of every
// part: it would wrap, and "\r" would rewrite only its last part. Nor is
// anything cut from its end. A sum of absolute corrections is never
// negative, and the steady clock's nanoseconds end at 9.2e9 s.
TEST(sweep_meter, fits_every_line_within_eighty_columns)
{
    const int sweeps[] = {1, 1000000, INT_MAX};
    const double sums[] = {0.0, 1.2345e-12, 4.9e-324, 9.87654e300, INFINITY, NAN};
    const double tolerances[] = {1e-4, 1.5e-12, 1.2345e-300, 4.9e-324, 1.7976931348623157e308};
    const double seconds[] = {1.0, 9999.94, 9999.96, 9999999.4, 9999999.6, 9.2e9};
    for (const int sweep : sweeps) {
        for (const double sum : sums) {
            for (const double tolerance : tolerances) {
                for (const double s : seconds) {
                    testing::captured_stream err;
                    sweep_meter meter{&err.stream, "aquifer2d-flow", tolerance};
                    show_sweep(meter, sweep, sum, s);
                    const std::string text = err.text();
                    char tail[64];
                    std::snprintf(tail, sizeof tail, ", tolerance %.3g, ", tolerance);
                    ASSERT_FALSE(text.empty());
                    EXPECT_EQ(text.front(), '\r');
                    EXPECT_LT(text.size() - 1, 80U) << text;
                    EXPECT_TRUE(text.ends_with(" s")) << text;
                    EXPECT_NE(text.find(tail), std::string::npos) << text;
                }
            }
        }
    }
}

// On a narrower terminal the line is cut so that it and the "^C" a typed
// interrupt echoes after it stay short of the last column, and so is the
// padding over a longer line shown before the terminal narrowed: what
// wrapped would not be rewritten or cleared in place. A signal clears the
// line and its "^C", short of the last column too. A terminal of three
// columns takes no text at all.
TEST(sweep_meter, keeps_within_a_narrow_terminal)
{
    const struct {
        std::size_t columns;
        std::size_t limit;   // of the line
        std::size_t cleared; // after a line at the limit
    } limits[] = {{0, 79, 79},  {1, 0, 0},    {2, 0, 1},    {3, 0, 2},    {4, 1, 3},
                  {40, 37, 39}, {80, 77, 79}, {81, 78, 80}, {82, 79, 81}, {500, 79, 81}};
    for (const auto& l : limits) {
        EXPECT_EQ(meter_limit(l.columns), l.limit) << l.columns << " columns";
        EXPECT_EQ(meter_cleared(l.columns, l.limit), l.cleared) << l.columns << " columns";
    }
    EXPECT_EQ(meter_cleared(0, 30), 32U);
    EXPECT_EQ(meter_cleared(80, 30), 32U);

    // Cut after its last whole part, as a number cut short would read as
    // another ("sweep 118" of sweep 11800): at 30 columns after the sum,
    // at 21 after the sweep, and at 10 columns nothing, as even the sweep
    // would be cut.
    testing::captured_stream err;
    sweep_meter meter{&err.stream, "prog", 1e-4};
    meter.columns = 60;
    show_sweep(meter, 123456, 0.5, 1.0);
    std::string expected = "\rprog: sweep 123456, sum 0.5, tolerance 0.0001, 1.0 s";
    EXPECT_EQ(err.text(), expected);
    const struct {
        std::size_t columns;
        int sweep;
        const char* shown; // padded to the width of the widest before it, within the limit
    } narrowed[] = {
        {30, 7, "\rprog: sweep 7, sum 0.25    "},
        {21, 11800, "\rprog: sweep 11800 "},
        {10, 11900, "\r       "},
    };
    double seconds = 1.0;
    for (const auto& n : narrowed) {
        meter.columns = n.columns;
        show_sweep(meter, n.sweep, 0.25, seconds += 0.25);
        expected += n.shown;
        EXPECT_EQ(err.text(), expected) << n.columns << " columns";
    }
    clear_meter(meter);
    EXPECT_EQ(err.text(), expected + "\r" + std::string(7, ' ') + "\r");
}

// The time in tenths of a second while they are of use, in whole seconds
// past 10000, and in two digits past 115 days.
TEST(sweep_meter, shows_the_time_in_seven_characters_at_most)
{
    const struct {
        double seconds;
        const char* shown;
    } cases[] = {
        {1.04, "1.0 s"},          {9999.94, "9999.9 s"},  {9999.96, "10000 s"},
        {9999999.4, "9999999 s"}, {9999999.6, "1e+07 s"}, {9.2e9, "9.2e+09 s"},
    };
    for (const auto& c : cases) {
        testing::captured_stream err;
        sweep_meter meter{&err.stream, "prog", 1e-4};
        show_sweep(meter, 5, 0.5, c.seconds);
        EXPECT_EQ(err.text(), std::string("\rprog: sweep 5, sum 0.5, tolerance 0.0001, ") + c.shown);
    }
}

} // namespace
} // namespace aquifer2d
