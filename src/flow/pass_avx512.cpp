// The pipelined pass compiled for processors with AVX512.
#include "flow/pass_kernel.hpp"

namespace aquifer2d {

void run_pass_avx512(pass_grid& grid, const pass_top& top, int count, double* sums)
{
    // Eight sweeps a vector: the chains compute the corrections, which makes
    // a run some 12 % faster than computing them in the steps; the 32
    // registers carry the old values, some 9 % faster than leaving them in
    // memory.
    run_pass_kernel<8, pass_avx512_lanes, division_with_fma, corrections_in::chains, olds_in::registers>(
        grid, top, count, sums);
}

} // namespace aquifer2d
