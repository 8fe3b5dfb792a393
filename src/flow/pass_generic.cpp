// The pipelined pass compiled for the baseline instruction set of the target.
#include "flow/pass_kernel.hpp"

namespace aquifer2d {

void run_pass_generic(pass_grid& grid, const pass_top& top, int count, double* sums)
{
    // Two sweeps a vector: the steps compute the corrections (in the chains
    // they made a run some 38 % slower) and leave their old values in memory,
    // which made a run some 8 % faster than carrying them in registers.
    run_pass_kernel<2, pass_generic_lanes, divide_by_weight_sum, corrections_in::steps, olds_in::memory>(
        grid, top, count, sums);
}

} // namespace aquifer2d
