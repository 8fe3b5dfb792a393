// The pipelined pass compiled for processors with AVX-512: eight sweeps a
// 512-bit vector, thirty-two vector registers, the division by fused
// multiply-add.
#include "flow/pass_kernel.hpp"

namespace aquifer2d {

void run_pass_avx512(pass_grid& grid, const pass_top& top, int count, double* sums)
{
    run_pass_kernel<pass_avx512_lanes, 32, division_with_fma>(grid, top, count, sums);
}

} // namespace aquifer2d
