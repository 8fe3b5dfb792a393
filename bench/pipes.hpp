// What the machine's pipes allow, measured on whichever processor runs the
// benchmarks: the clock, the throughput of each instruction the passes use
// at each vector width, and the limit of each pass's operation mix.
//
// Every kernel is one assembler loop, so that the processor runs exactly
// the instructions named and nothing the compiler adds. The arithmetic
// takes its sources from registers no instruction of the loop writes and
// writes registers that nothing reads again, or, where an instruction reads
// its destination (a fused multiply-add, a two-register permute, a ternary
// logic operation, the two-operand SSE2 forms), a register loaded or
// written just before it or one of twelve taken in turn: no chain longer
// than one instruction's latency bounds a loop, only the pipes. The data are
// ones, far from the subnormal range.
#pragma once

#include "flow/pass.hpp"

#include <span>

namespace aquifer2d::bench {

// A chain of `loops` times 100 dependent integer additions, one cycle each
// on every x86-64 core since the first: the clock, timed beside the rest.
inline constexpr long clock_additions_per_loop = 100;
void run_clock_chain(long loops);

// One instruction at one vector width, `per_loop` of them a loop.
struct instruction_kernel {
    const char* name; // the instruction and its width, as the label says
    int per_loop;
    void (*run)(long loops);
};

// The kernels this processor can run (none off x86-64).
std::span<const instruction_kernel> instruction_kernels();

// A pass's operation mix: per step of nine rows, what the pass's steps and
// its chains do for the step's nine vectors of updates, with a lane on a
// side in as many steps as in the pass, on independent data. `run` runs
// `blocks` blocks of 100 steps; `run_rows_chained`, where there is one, the
// same with each row's operations on each other's results as in the pass.
struct operation_mix {
    int lanes;
    void (*run)(long blocks);
    void (*run_rows_chained)(long blocks);
};
inline constexpr long mix_steps_per_block = 100;

// The mix of `pass`, or nullptr where this build or this processor has none.
const operation_mix* operation_mix_of(const pass_variant& pass);

} // namespace aquifer2d::bench
