#include "flow/fused_division.hpp"

#include "flow/fused_division_probe.hpp"
#include "flow/pass.hpp"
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

// The passes that divide by fused multiply-add run only on processors that
// fuse in hardware; so does the probe.
bool processor_fuses()
{
    for (const pass_variant& variant : pass_variants()) {
        if (variant.fused_division) {
            return true;
        }
    }
    return false;
}

// Every dividend that the fused division does not divide as the division.
std::vector<double> differing(const std::vector<double>& dividends)
{
    std::vector<double> fused(dividends.size());
    testing::divide_fused(dividends, fused);
    std::vector<double> wrong;
    for (std::size_t k = 0; k < dividends.size(); ++k) {
        if (bits(fused[k]) != bits(dividends[k] / weight_sum)) {
            wrong.push_back(dividends[k]);
        }
    }
    return wrong;
}

TEST(fused_division, gives_the_bits_of_the_division_where_it_is_hardest)
{
    if (!processor_fuses()) {
        GTEST_SKIP() << "this processor has no fused multiply-add";
    }
    std::mt19937_64 random(202);
    const std::vector<double> dividends = hardest_dividends(random);
    ASSERT_GT(dividends.size(), 20000U);
    const std::vector<double> wrong = differing(dividends);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << dividends.size() << " differ, the first "
                               << std::hexfloat << wrong.front();
}

TEST(fused_division, gives_the_bits_of_the_division_across_the_exponents)
{
    if (!processor_fuses()) {
        GTEST_SKIP() << "this processor has no fused multiply-add";
    }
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
    const std::vector<double> wrong = differing(dividends);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << dividends.size() << " differ, the first "
                               << std::hexfloat << wrong.front();
}

} // namespace
} // namespace aquifer2d
