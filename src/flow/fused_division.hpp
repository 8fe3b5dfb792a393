// The division of the Gauss-Seidel sum by the weight sum 202, without the
// divider, and with exactly the bits of the division.
//
// q = fma(x, zh, x zl), with zh = 1/202 rounded down (0x1.446f86562d9fap-8)
// and zl = 1/202 - zh rounded to nearest (0x1.dc83cd4e93029p-61).
//
// Why it is exact. Write x = X 2^k with X an integer below 2^53. Then
// x / 202 = X 2^(k-1) / 101, and a midpoint between two doubles near it is
// an odd multiple of a power of two; the distance from one to the other is a
// fraction with denominator 101 whose numerator is an odd integer times a
// power of two no smaller than 2^(k-9), so x / 202 lies at least
// 2^(k-9) / 101 > 2^-68.7 |x| from every midpoint. The fused result, before
// its one rounding, is x zh + fl(x zl); it differs from x / 202 by
// x (1/202 - zh - zl), below 2^-114 |x|, and by the rounding of x zl, below
// 2^-114.6 |x| while x zl is normal and at most 2^-1075 once it is
// subnormal. For |x| >= 2^-1007 both stay below the distance to the nearest
// midpoint (2^(k-9) / 101 >= 2^-1074.7 there), so rounding the fused
// result gives the correctly rounded quotient, which is what the division
// gives. Both constants are positive, so +0 and -0 keep their signs.
//
// The dividends of this problem lie in [4.0e-19, 166.5] or are +0, far
// inside that range. The replacement serves only where the processor fuses
// in hardware (the AVX2 and AVX-512 passes); the literal sweep and the
// baseline pass divide.
#pragma once

#include "flow/cell_update.hpp"

#include <type_traits>

namespace aquifer2d {
namespace {

// The proof holds for this divisor only; another problem divides.
inline constexpr bool fused_division_applies = weight_sum == 202.0;
inline constexpr double reciprocal_high = 0x1.446f86562d9fap-8;
inline constexpr double reciprocal_low = 0x1.dc83cd4e93029p-61;

struct fused_divide_by_weight_sum {
    template <class T>
    [[gnu::always_inline]] T operator()(T x) const
    {
        static_assert(fused_division_applies);
        // The fused multiply-add of the processor itself: compiled for one
        // that has it, the compiler emits the instruction (a library's
        // software fma need not round once).
        const T low = x * reciprocal_low;
        if constexpr (std::is_floating_point_v<T>) {
            return __builtin_fma(x, reciprocal_high, low);
        } else {
            // Lane by lane; the compiler makes it one vector instruction.
            T q;
            for (int k = 0; k < static_cast<int>(sizeof(T) / sizeof(double)); ++k) {
                q[k] = __builtin_fma(x[k], reciprocal_high, low[k]);
            }
            return q;
        }
    }
};

// What a pass on a processor that fuses in hardware divides with.
using division_with_fma =
    std::conditional_t<fused_division_applies, fused_divide_by_weight_sum, divide_by_weight_sum>;

} // namespace
} // namespace aquifer2d
