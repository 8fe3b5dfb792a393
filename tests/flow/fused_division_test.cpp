#include "flow/fused_division.hpp"

#include "support/support.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace aquifer2d {
namespace {

using testing::bits;

// The dividends whose quotients come closest to a midpoint between two
// doubles. A midpoint is M = (2K + 1) 2^(k-1-d) with 2K + 1 of 54 bits; for
// x = X 2^k with X 2^d - 101 (2K + 1) = +-1, x / 202 - M = +-2^(k-1-d) / 101,
// the least distance the proof allows.
std::vector<double> hardest_dividends(std::mt19937_64& random)
{
    // 101 times its inverse is 1 modulo 2^8.
    std::uint64_t inverse = 1;
    while ((101 * inverse) % 256 != 1) {
        inverse += 2;
    }
    std::vector<double> dividends;
    for (int round = 0; round < 20000; ++round) {
        for (int d : {7, 8}) {
            for (int sign : {1, -1}) {
                // 2K + 1 = -sign / 101 modulo 2^d, its high bits at random.
                const std::uint64_t modulus = std::uint64_t{1} << d;
                const std::uint64_t low = ((modulus - static_cast<std::uint64_t>(sign)) * inverse) % modulus;
                const std::uint64_t top =
                    (random() >> 10 | std::uint64_t{1} << 53) & ((std::uint64_t{1} << 54) - 1);
                const std::uint64_t odd = (top & ~(modulus - 1)) | low;
                const std::uint64_t numerator = 101 * odd + static_cast<std::uint64_t>(sign);
                if (numerator % modulus != 0) {
                    continue;
                }
                const std::uint64_t significand = numerator / modulus;
                if (significand >= std::uint64_t{1} << 53) {
                    continue;
                }
                const int exponent = static_cast<int>(random() % 2000) - 1000;
                const double x = std::ldexp(static_cast<double>(significand), exponent);
                if (std::fabs(x) >= 0x1p-1007 && std::isfinite(x)) {
                    dividends.push_back(x);
                    dividends.push_back(-x);
                }
            }
        }
    }
    return dividends;
}

TEST(fused_division, gives_the_bits_of_the_division_where_it_is_hardest)
{
    std::mt19937_64 random(202);
    const std::vector<double> dividends = hardest_dividends(random);
    ASSERT_GT(dividends.size(), 20000U);
    int differing = 0;
    for (double x : dividends) {
        const double expected = x / weight_sum;
        const double fused = fused_divide_by_weight_sum{}(x);
        if (bits(fused) != bits(expected) && ++differing <= 5) {
            ADD_FAILURE() << std::hexfloat << x << ": " << fused << " instead of " << expected;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(fused_division, gives_the_bits_of_the_division_across_the_exponents)
{
    std::mt19937_64 random(2026);
    std::vector<double> dividends = {
        0.0, -0.0, 0x1p-1007, -0x1p-1007, 166.5, 4.0e-19, 1.0, 202.0, 0x1.fffffffffffffp1023};
    for (int k = 0; k < 200000; ++k) {
        const double x = std::bit_cast<double>(random());
        if (std::isfinite(x) && std::fabs(x) >= 0x1p-1007) {
            dividends.push_back(x);
        }
        // The range this problem's dividends take, densely.
        dividends.push_back(
            std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 113)));
    }
    int differing = 0;
    for (double x : dividends) {
        const double expected = x / weight_sum;
        const double fused = fused_divide_by_weight_sum{}(x);
        if (bits(fused) != bits(expected) && ++differing <= 5) {
            ADD_FAILURE() << std::hexfloat << x << ": " << fused << " instead of " << expected;
        }
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
} // namespace aquifer2d
