// The floor of the AVX-512 pass, compiled as that pass is.
#include "floor.hpp"
#include "floor_kernel.hpp"

namespace aquifer2d::bench {

void run_floor_avx512(long steps, floor_footprint footprint)
{
    // The shape of run_pass_avx512.
    run_floor_kernel<8, pass_avx512_lanes, division_with_fma, corrections_in::chains, olds_in::registers>(
        steps, footprint);
}

} // namespace aquifer2d::bench
