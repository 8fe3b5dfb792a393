// The pipelined pass compiled for the baseline instruction set of the target:
// two sweeps a 128-bit vector, sixteen vector registers (SSE2 on x86-64; the
// other targets have at least as many), and the division itself.
#include "flow/pass_kernel.hpp"

namespace aquifer2d {

void run_pass_baseline(pass_grid& grid, const pass_top& top, int count, double* sums)
{
    run_pass_kernel<pass_baseline_lanes, 16, divide_by_weight_sum>(grid, top, count, sums);
}

} // namespace aquifer2d
