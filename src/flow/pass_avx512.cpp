// The pipelined pass compiled for processors with AVX512.
#include "flow/pass_kernel.hpp"

namespace aquifer2d {

void run_pass_avx512(pass_grid& grid, const pass_top& top, int count, double* sums)
{
    run_pass_kernel<8, pass_avx512_lanes, division_with_fma>(grid, top, count, sums);
}

} // namespace aquifer2d
