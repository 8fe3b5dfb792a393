// On x86-64 the wide variants are compiled in every build and chosen when
// the processor (and the operating system, which must save the wide
// registers) supports them.
#include "flow/fused_division.hpp"
#include "flow/pass.hpp"

#include <cpuid.h>
#include <cstddef>
#include <immintrin.h>

namespace aquifer2d {

namespace {

// The register state the operating system saves on a switch (XCR0): SSE and
// the upper halves of the 256-bit registers, then AVX-512's mask registers
// and the upper halves and upper sixteen of its 512-bit ones.
[[gnu::target("xsave")]] unsigned long long saved_state()
{
    return static_cast<unsigned long long>(_xgetbv(0));
}
constexpr unsigned long long avx_state = 0x6;
constexpr unsigned long long avx512_state = 0xe0;

// Where the widest variant this processor runs stands in pass_variants()'s
// table, widest first. The three leaves this needs and no more: in a virtual
// machine each CPUID instruction may trap to the hypervisor, and the
// compiler's general probe behind __builtin_cpu_supports asks every leaf it
// knows, once per process, before main.
std::size_t widest_supported()
{
    constexpr std::size_t baseline = 2;
    // Declared int by some compilers' header, unsigned by others'.
    if (static_cast<unsigned>(__get_cpuid_max(0, nullptr)) < 7) {
        return baseline;
    }
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    const bool fma = (ecx & bit_FMA) != 0;
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) {
        return baseline;
    }
    const unsigned long long state = saved_state();
    if ((state & avx_state) != avx_state) {
        return baseline;
    }
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    if ((ebx & bit_AVX512F) != 0 && (state & avx512_state) == avx512_state) {
        return 0;
    }
    if ((ebx & bit_AVX2) != 0 && fma) {
        return 1;
    }
    return baseline;
}

} // namespace

std::span<const pass_variant> pass_variants()
{
    static const pass_variant all[] = {
        {"avx512", run_pass_avx512, fused_division_applies, pass_avx512_lanes},
        {"avx2", run_pass_avx2, fused_division_applies, pass_avx2_lanes},
        {"baseline", run_pass_baseline, false, pass_baseline_lanes},
    };
    static const std::size_t first = widest_supported();
    return std::span<const pass_variant>(all).subspan(first);
}

} // namespace aquifer2d
