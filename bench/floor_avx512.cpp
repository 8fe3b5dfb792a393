// The floor of the AVX-512 pass, compiled as that pass is.
#include "floor.hpp"
#include "floor_kernel.hpp"

namespace aquifer2d::bench {

void run_floor_avx512(long steps, floor_footprint footprint)
{
    // The shape of run_pass_avx512.
    run_floor_kernel<pass_avx512_lanes, 32, division_with_fma>(steps, footprint);
}

} // namespace aquifer2d::bench
