// aquifer2d-flow: the same solve, and what its heads mean as flow.
#pragma once

#include <span>

namespace aquifer2d {

// Runs the program on its arguments (without the program name) over the
// process's standard streams and returns the exit status: 0, 1 when a write
// failed, 2 for a usage error.
int run_flow(std::span<const char* const> arguments);

} // namespace aquifer2d
