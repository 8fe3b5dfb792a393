// The line that shows a long run of sweeps on a terminal while it runs: the
// sweep, its sum of corrections against the tolerance and the time so far,
// rewritten in place, and cleared when the sweeps end or a signal ends the
// process.
#pragma once

#include "output/sink.hpp"

#include <cstddef>
#include <string_view>

namespace aquifer2d {

// Nothing is shown for the first second, so that a short run leaves the
// terminal as it was; then a line every quarter of a second, which a reader
// can follow and the terminal is not flooded by.
inline constexpr double meter_delay = 1.0;
inline constexpr double meter_interval = 0.25;
inline constexpr std::size_t meter_width = 79; // the most characters of a line

// The most characters of a line on a terminal of `columns` columns (0 where
// unknown), never more than meter_width: the line and the "^C" a typed
// interrupt echoes after it stay short of the last column, as what wrapped
// would not be rewritten or cleared in place.
std::size_t meter_limit(std::size_t columns);

// The columns a signal clears after a line of `width` characters there: the
// line and its "^C", short of the last column (of 80 where unknown).
std::size_t meter_cleared(std::size_t columns, std::size_t width);

struct sweep_meter {
    sink* to;
    std::string_view program; // the name the line begins with
    double tolerance;
    double shown_at = -1.0;    // the seconds at which the last line was shown, negative while none
    std::size_t width = 0;     // the characters of the line shown
    bool was_mid_line = false; // the stream's state before the first line, restored by the clearing
    std::size_t columns = 0;   // the terminal's columns at the last line, 0 where unknown
    // On a terminal the line follows its width, and SIGINT, SIGTERM and
    // SIGHUP clear it.
    bool on_terminal = false;
};

// Shows sweep `sweep`, whose sum of corrections is `sum`, `seconds` after
// the sweeps began, if the delay and the interval since the last line have
// passed.
void show_sweep(sweep_meter& meter, int sweep, double sum, double seconds);

// Clears the line shown, if any: the cursor back where the first line
// began, on a blank line.
void clear_meter(sweep_meter& meter);

} // namespace aquifer2d
