// The whole run, from the constants to the exit status, over the process's
// standard streams.
#pragma once

#include "output/sink.hpp"

namespace aquifer2d {

// The two solves as the programs run them, each sweep's progress line
// written to `log`: the pipelined one up to 8 KiB of lines a write, the
// literal one a line a write.
void solve(sink& log);
void solve_literal(sink& log);

using solver = void (*)(sink& log);

// Sets up the problem, relaxes the grid with `solve_grid`, prints the table
// and returns the exit status: 0 when both streams took every byte, else 1.
int run(solver solve_grid);

} // namespace aquifer2d
