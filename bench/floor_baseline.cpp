// The floor of the baseline pass, compiled as that pass is.
#include "floor.hpp"
#include "floor_kernel.hpp"

namespace aquifer2d::bench {

void run_floor_baseline(long steps, floor_footprint footprint)
{
    // The shape of run_pass_baseline.
    run_floor_kernel<pass_baseline_lanes, 16, divide_by_weight_sum>(steps, footprint);
}

} // namespace aquifer2d::bench
