// The progress log: one line per sweep, "IT:%4d  Sum. of Cor.%lf\n", the
// sweep's number and its sum of corrections.
#pragma once

#include "flow/relaxation.hpp"
#include "output/fields.hpp"
#include "output/sink.hpp"

#include <cstddef>
#include <span>

namespace aquifer2d {

// The room a line may need: "IT:", the sweep number, "  Sum. of Cor.", a
// short fixed-point sum and the line end. A sum too long for that (never in
// this problem) is written on its own, between the lines around it.
inline constexpr std::size_t log_line_room = 3 + int_field_room(4) + 14 + short_fixed_room(6, 0) + 1;

// Lines waiting in `room`, which holds at least log_line_room characters, to
// be written to `to` in one call: whole lines, `used` characters of them.
struct log_block {
    sink* to;
    std::span<char> room;
    std::size_t used = 0;
};

// Adds the progress lines of consecutive sweeps, the first for sweep
// `first_iteration`, writing out the lines before whenever the next might not
// fit.
void add_lines(log_block& block, int first_iteration, std::span<const double> sums_of_corrections);

// Writes out the lines waiting in the block.
void write_out(log_block& block);

// Writes the progress lines of consecutive sweeps at once, up to 64 lines a
// write.
void log_progress(sink& log, int first_iteration, std::span<const double> sums_of_corrections);

// The line that ends the log of a whole run, once its heads are known to be
// the solution's: "# stopped after sweep N: its sum of corrections S is below
// the tolerance T", S and T with the fewest digits that read back as the
// same double. A log without it is not known to be whole: six decimals cannot
// show which of the last sums fell below the tolerance.
void log_stop(sink& log, int sweeps, double last_sum, double stop_below);

// Follows a solve by writing the lines of each group of sweeps it reports
// to `log`, a group of up to 64 in one write.
progress logging_to(sink& log);

// Follows a solve by adding the lines of each group it reports to `block`,
// which writes them a block at a time; the last are written by write_out.
progress logging_to(log_block& block);

} // namespace aquifer2d
