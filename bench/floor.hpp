// The own-stream floor of each pass variant: its own instruction stream per
// update on data with no chain from one step to the next (floor_kernel.hpp),
// compiled for the same instruction set as the variant. The machine's limit
// for the same operations is measured apart (pipes.hpp).
#pragma once

#include "flow/grid.hpp"
#include "flow/pass.hpp"

namespace aquifer2d::bench {

// How much memory a floor goes through: as much as its pass; few enough
// lines to stay in the first-level cache, so that its loads and stores cost
// their issue and no more (the one pass_against_limit times); or
// none, its operands all in registers: the arithmetic alone.
enum class floor_footprint { pass, first_level, registers };

// Runs `steps` floor steps, each nine rows of the variant's lanes of updates.
using floor_function = void (*)(long steps, floor_footprint footprint);

void run_floor_baseline(long steps, floor_footprint footprint);
void run_floor_avx2(long steps, floor_footprint footprint);
void run_floor_avx512(long steps, floor_footprint footprint);

// The floor of `pass`, or nullptr where this build has none for it.
floor_function floor_of(const pass_variant& pass);

// The floor steps that make as many updates as `sweeps` sweeps.
constexpr long floor_steps(const pass_variant& pass, long sweeps)
{
    return sweeps * (last_column - first_column + 1) / pass.lanes;
}

} // namespace aquifer2d::bench
