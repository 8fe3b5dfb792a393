// Elsewhere no pipes are measured: the kernels are x86-64 assembler.
#include "pipes.hpp"

namespace aquifer2d::bench {

void run_clock_chain(long) {}

std::span<const instruction_kernel> instruction_kernels()
{
    return {};
}

const operation_mix* operation_mix_of(const pass_variant&)
{
    return nullptr;
}

} // namespace aquifer2d::bench
