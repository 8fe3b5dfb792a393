// The progress log: one line per sweep, "IT:%4d  Sum. of Cor.%lf\n", the
// sweep's number and its sum of corrections.
#pragma once

#include "flow/relaxation.hpp"
#include "output/sink.hpp"

#include <span>

namespace aquifer2d {

// Writes the progress lines of consecutive sweeps, the first for sweep
// `first_iteration`, up to 64 lines a write.
void log_progress(sink& log, int first_iteration, std::span<const double> sums_of_corrections);

// Follows a solve by writing the lines of each group of sweeps it reports
// to `log`, a group of up to 64 in one write.
progress logging_to(sink& log);

} // namespace aquifer2d
