// The production solver: the literal sweeps' numbers, computed several sweeps
// at a time.
#pragma once

#include "flow/pass.hpp"
#include "flow/relaxation.hpp"
#include "output/sink.hpp"

#include <span>

namespace aquifer2d {

// Runs sums.size() sweeps from the present state of `head`, leaving `head`
// and each sweep's sum of corrections bit for bit as that many calls of
// relax_sweep() leave them. By default with the widest pass this processor
// runs.
void relax_sweeps(std::span<double> sums, const pass_variant& pass);
void relax_sweeps(std::span<double> sums);

// As solve_literal, with the same log and the same final grid, but the
// sweeps pipelined and the log written a group of lines at a time.
void solve(sink& log);

// The same, stopping at `max_sweeps` sweeps if the tolerance is not reached
// by then.
sweep_outcome solve(sink& log, int max_sweeps);

} // namespace aquifer2d
