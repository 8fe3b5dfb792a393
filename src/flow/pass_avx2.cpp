// The pipelined pass compiled for processors with AVX2: four sweeps a
// 256-bit vector, sixteen vector registers, the division by fused
// multiply-add.
#include "flow/pass_kernel.hpp"

namespace aquifer2d {

void run_pass_avx2(pass_grid& grid, const pass_top& top, int count, double* sums)
{
    run_pass_kernel<pass_avx2_lanes, 16, division_with_fma>(grid, top, count, sums);
}

} // namespace aquifer2d
