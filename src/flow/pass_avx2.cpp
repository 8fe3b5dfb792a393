// The pipelined pass compiled for processors with AVX2.
#include "flow/pass_kernel.hpp"

namespace aquifer2d {

void run_pass_avx2(pass_grid& grid, const pass_top& top, int count, double* sums)
{
    // Four sweeps a vector: the steps compute the corrections (in the chains
    // they made a run some 24 % slower) and leave their old values in memory
    // (carried in registers, they crowd out the rows' new values: 5 % slower).
    run_pass_kernel<4, pass_avx2_lanes, division_with_fma, corrections_in::steps, olds_in::memory>(
        grid, top, count, sums);
}

} // namespace aquifer2d
