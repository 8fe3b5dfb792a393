// The production solver: the literal sweeps' numbers, computed several sweeps
// at a time.
#pragma once

#include "flow/pass.hpp"
#include "flow/relaxation.hpp"

#include <climits>
#include <span>

namespace aquifer2d {

// Runs sums.size() sweeps from the present state of `head`, leaving `head`
// and each sweep's sum of corrections bit for bit as that many calls of
// relax_sweep() leave them, by the pass variant given.
void relax_sweeps(std::span<double> sums, const pass_variant& pass);

// As solve_literal, with the same sums and the same final grid, but the
// sweeps pipelined by the widest pass this processor runs and the sums
// reported 64 sweeps at a time, the last group up to the stop; stopping at
// `max_sweeps` sweeps (one at least) if the tolerance is not reached by
// then, the grid then bit for bit as the literal sweeps leave it after as
// many.
sweep_outcome solve(progress follow, int max_sweeps = INT_MAX);

} // namespace aquifer2d
