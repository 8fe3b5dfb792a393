// The floor of the AVX2 pass, compiled as that pass is.
#include "floor.hpp"
#include "floor_kernel.hpp"

namespace aquifer2d::bench {

void run_floor_avx2(long steps, floor_footprint footprint)
{
    // The shape of run_pass_avx2.
    run_floor_kernel<pass_avx2_lanes, 16, division_with_fma>(steps, footprint);
}

} // namespace aquifer2d::bench
