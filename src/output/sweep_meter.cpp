#include "output/sweep_meter.hpp"

#include "output/terminal.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace aquifer2d {

namespace {

// The seconds in at most 7 characters: tenths while they are of use, whole
// seconds past 10000 s, and two digits past 115 days, which the steady
// clock's 64-bit nanoseconds still reach (9.2e9 s).
int format_seconds(char* to, std::size_t size, double seconds)
{
    if (seconds < 9999.95) {
        return std::snprintf(to, size, "%.1f", seconds);
    }
    if (seconds < 9999999.5) {
        return std::snprintf(to, size, "%.0f", seconds);
    }
    return std::snprintf(to, size, "%.2g", seconds);
}

} // namespace

std::size_t meter_limit(std::size_t columns)
{
    if (columns == 0) {
        return meter_width;
    }
    return columns < 3 ? 0 : std::min(columns - 3, meter_width);
}

std::size_t meter_cleared(std::size_t columns, std::size_t width)
{
    return std::min(width + 2, columns == 0 ? meter_width : columns - 1);
}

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
    // Every part at its widest (a sweep of 10 digits, a sum and a tolerance
    // of 9 such as 1.23e-300, 7 for the time) still fits meter_width after
    // the program's name.
    char time[32];
    format_seconds(time, sizeof time, seconds);
    char line[160];
    const int length = std::snprintf(line, sizeof line, "%.*s: sweep %d, sum %.3g, tolerance %.3g, %s s",
                                     static_cast<int>(meter.program.size()), meter.program.data(), sweep, sum,
                                     meter.tolerance, time);
    // Cut to the terminal as it is now, which may have narrowed since the
    // last line, after its last whole part: a number cut short would read
    // as another.
    if (meter.on_terminal) {
        meter.columns = terminal_columns(meter.to->file);
    }
    const std::size_t limit = meter_limit(meter.columns);
    std::string_view shown(
        line, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof line) - 1)));
    if (shown.size() > limit) {
        const std::size_t end = shown.rfind(", ", limit);
        shown = shown.substr(0, end == std::string_view::npos ? 0 : end);
    }
    const std::size_t size = shown.size();
    const std::size_t width = std::min(std::max(meter.width, size), limit);
    // Guarded before it is written, so that no signal finds a line it would
    // not clear.
    if (meter.on_terminal) {
        guard_line(meter.to->file, meter_cleared(meter.columns, width));
    }
    // A shorter line than the last is padded over what the last left.
    std::string text(1, '\r');
    text.append(line, size).append(width - size, ' ');
    write(*meter.to, text);
    meter.width = width;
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
    if (meter.on_terminal) {
        release_line();
    }
    meter.to->mid_line = meter.was_mid_line;
    meter.shown_at = -1.0;
    meter.width = 0;
}

} // namespace aquifer2d
