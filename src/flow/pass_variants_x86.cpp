// On x86-64 the wide variants are compiled in every build and chosen when
// the processor (and the operating system, which must save the wide
// registers) supports them.
#include "flow/fused_division.hpp"
#include "flow/pass.hpp"

#include <cstddef>

namespace aquifer2d {

namespace {

// Where the widest variant this processor runs stands in pass_variants()'s
// table, widest first.
std::size_t widest_supported()
{
    if (__builtin_cpu_supports("avx512f")) {
        return 0;
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        return 1;
    }
    return 2;
}

} // namespace

std::span<const pass_variant> pass_variants()
{
    static const pass_variant all[] = {
        {"avx512", run_pass_avx512, fused_division_applies, pass_avx512_lanes},
        {"avx2", run_pass_avx2, fused_division_applies, pass_avx2_lanes},
        {"generic", run_pass_generic, false, pass_generic_lanes},
    };
    static const std::size_t first = widest_supported();
    return std::span<const pass_variant>(all).subspan(first);
}

} // namespace aquifer2d
