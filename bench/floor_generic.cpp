// The floor of the baseline pass, compiled as that pass is.
#include "floor.hpp"
#include "floor_kernel.hpp"

namespace aquifer2d::bench {

void run_floor_generic(long steps, floor_footprint footprint)
{
    // The shape of run_pass_generic.
    run_floor_kernel<2, pass_generic_lanes, divide_by_weight_sum, corrections_in::steps, olds_in::memory>(
        steps, footprint);
}

} // namespace aquifer2d::bench
