// The fused division as the passes that use it compile it: for a processor
// that fuses in hardware. Kept apart from the tests themselves, so that
// nothing else is compiled for such a processor; call it only on one.
#include "flow/fused_division_probe.hpp"

#include "flow/fused_division.hpp"

namespace aquifer2d::testing {

void divide_fused(std::span<const double> x, std::span<double> quotient)
{
    for (std::size_t k = 0; k < x.size(); ++k) {
        quotient[k] = fused_divide_by_weight_sum{}(x[k]);
    }
}

} // namespace aquifer2d::testing
