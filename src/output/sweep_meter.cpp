#include "output/sweep_meter.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace aquifer2d {

void show_sweep(sweep_meter& meter, int sweep, double sum, double seconds)
{
    const bool due =
        meter.shown_at < 0.0 ? seconds >= meter_delay : seconds >= meter.shown_at + meter_interval;
    if (!due) {
        return;
    }
    if (meter.shown_at < 0.0) {
        meter.was_mid_line = meter.to->mid_line;
    }
    char line[160];
    const int length = std::snprintf(
        line, sizeof line, "%.*s: sweep %d, corrections %.3g, tolerance %.3g, %.1f s",
        static_cast<int>(meter.program.size()), meter.program.data(), sweep, sum, meter.tolerance, seconds);
    // Within a terminal's 80 columns, short of the last: a line that wrapped
    // would not be rewritten in place.
    const auto size = std::min(static_cast<std::size_t>(std::max(length, 0)), meter_width);
    // A shorter line than the last is padded over what the last left.
    std::string text(1, '\r');
    text.append(line, size).append(meter.width > size ? meter.width - size : 0, ' ');
    write(*meter.to, text);
    meter.width = std::max(meter.width, size);
    meter.shown_at = seconds;
}

void clear_meter(sweep_meter& meter)
{
    if (meter.shown_at < 0.0) {
        return;
    }
    // Spaces rather than an erase-line sequence, which not every console
    // reads.
    std::string text(1, '\r');
    write(*meter.to, text.append(meter.width, ' ').append(1, '\r'));
    meter.to->mid_line = meter.was_mid_line;
    meter.shown_at = -1.0;
    meter.width = 0;
}

} // namespace aquifer2d
