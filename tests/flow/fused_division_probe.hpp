#pragma once

#include <span>

namespace aquifer2d::testing {

// quotient[k] = x[k] / 202 by the fused division.
void divide_fused(std::span<const double> x, std::span<double> quotient);

} // namespace aquifer2d::testing
