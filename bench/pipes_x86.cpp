// The clock, the instructions' throughput and the passes' operation mixes on
// x86-64, as assembler loops (pipes.hpp says how they avoid chains). The
// assembler takes every instruction whatever the compiler targets, so one
// translation unit holds all widths; a kernel runs only where the processor
// has its instructions.
#include "pipes.hpp"

#include <array>

namespace aquifer2d::bench {
namespace {

// What the loops load, and where they store: ones, and 202 (the weight sum,
// a divisor like the passes') at byte 1024. Apart, so that no load reads
// what a store just wrote, and half a page apart in their addresses' low
// twelve bits, which the processor compares first to tell whether a load
// reads a store still in flight: with the same low bits every load would
// wait for the store it seems to read.
struct pipe_memory {
    alignas(64) double loaded[512];
    double gap[256];
    alignas(64) double stored[512];
    pipe_memory()
    {
        for (double& x : loaded) {
            x = 1.0;
        }
        for (int k = 128; k < 136; ++k) {
            loaded[k] = 202.0;
        }
        for (double& x : gap) {
            x = 0.0;
        }
        for (double& x : stored) {
            x = 0.0;
        }
    }
};
pipe_memory memory;

} // namespace

#define AQUIFER2D_CLOBBERS                                                                                   \
    "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", \
        "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"

// Twelve destinations in turn, \r the register's number.
#define AQUIFER2D_TWELVE(instruction) ".irp r,0,1,2,3,4,5,6,7,8,9,10,11\n\t" instruction "\n\t.endr\n\t"

// Every register ones, register 14 the divisor; the AVX loops end clean.
#define AQUIFER2D_INIT(move, reg)                                                                            \
    ".irp r,0,1,2,3,4,5,6,7,8,9,10,11,12,13,15\n\t" move " (%[ld]), %%" reg "\\r\n\t.endr\n\t" move          \
    " 1024(%[ld]), %%" reg "14\n\t"
#define AQUIFER2D_INIT_XMM AQUIFER2D_INIT("movupd", "xmm")
#define AQUIFER2D_INIT_YMM AQUIFER2D_INIT("vmovupd", "ymm")
#define AQUIFER2D_INIT_ZMM AQUIFER2D_INIT("vmovupd", "zmm")
#define AQUIFER2D_END_AVX "vzeroupper\n\t"

// `init`, then `loops` times `body`.
#define AQUIFER2D_LOOP(init, body, end)                                                                      \
    asm volatile(init "1:\n\t" body "dec %[n]\n\tjnz 1b\n\t" end                                             \
                 : [n] "+r"(loops)                                                                           \
                 : [ld] "r"(memory.loaded), [st] "r"(memory.stored)                                          \
                 : AQUIFER2D_CLOBBERS)

// A kernel of 24 of one instruction a loop.
#define AQUIFER2D_KERNEL(function, init, instruction, end)                                                   \
    void function(long loops)                                                                                \
    {                                                                                                        \
        AQUIFER2D_LOOP(init, AQUIFER2D_TWELVE(instruction) AQUIFER2D_TWELVE(instruction), end);              \
    }

namespace {

// 128 bits, the SSE2 forms the baseline pass is compiled to: two operands,
// the destination one of them, so each register carries a chain of its
// instruction, twelve side by side.
AQUIFER2D_KERNEL(sse2_add, AQUIFER2D_INIT_XMM, "addpd %%xmm15, %%xmm\\r", "")
AQUIFER2D_KERNEL(sse2_mul, AQUIFER2D_INIT_XMM, "mulpd %%xmm15, %%xmm\\r", "")
// A copy first, which the processor makes by renaming: no chain through the
// quotients.
AQUIFER2D_KERNEL(sse2_div, AQUIFER2D_INIT_XMM, "movapd %%xmm15, %%xmm\\r\n\tdivpd %%xmm14, %%xmm\\r", "")
AQUIFER2D_KERNEL(sse2_unpack, AQUIFER2D_INIT_XMM, "unpcklpd %%xmm15, %%xmm\\r", "")
AQUIFER2D_KERNEL(sse2_and, AQUIFER2D_INIT_XMM, "andpd %%xmm15, %%xmm\\r", "")
AQUIFER2D_KERNEL(sse2_andnot, AQUIFER2D_INIT_XMM, "andnpd %%xmm15, %%xmm\\r", "")
AQUIFER2D_KERNEL(sse2_or, AQUIFER2D_INIT_XMM, "orpd %%xmm15, %%xmm\\r", "")
AQUIFER2D_KERNEL(sse2_load, AQUIFER2D_INIT_XMM, "movupd \\r*16(%[ld]), %%xmm\\r", "")
AQUIFER2D_KERNEL(sse2_load_scalar, AQUIFER2D_INIT_XMM, "movsd \\r*8(%[ld]), %%xmm\\r", "")
AQUIFER2D_KERNEL(sse2_store, AQUIFER2D_INIT_XMM, "movupd %%xmm15, \\r*16(%[st])", "")

// 256 bits, AVX2 with FMA: three operands, the destination written only
// (but by the fused multiply-add, which adds to it).
AQUIFER2D_KERNEL(avx2_add, AQUIFER2D_INIT_YMM, "vaddpd %%ymm14, %%ymm15, %%ymm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx2_mul, AQUIFER2D_INIT_YMM, "vmulpd %%ymm14, %%ymm15, %%ymm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx2_fma, AQUIFER2D_INIT_YMM, "vfmadd231pd %%ymm15, %%ymm15, %%ymm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx2_div, AQUIFER2D_INIT_YMM, "vdivpd %%ymm14, %%ymm15, %%ymm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx2_shuffle, AQUIFER2D_INIT_YMM, "vshufpd $4, %%ymm14, %%ymm15, %%ymm\\r",
                 AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx2_insert, AQUIFER2D_INIT_YMM, "vinsertf128 $1, %%xmm14, %%ymm15, %%ymm\\r",
                 AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx2_blend, AQUIFER2D_INIT_YMM, "vblendvpd %%ymm13, %%ymm14, %%ymm15, %%ymm\\r",
                 AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx2_and, AQUIFER2D_INIT_YMM, "vpand %%ymm14, %%ymm15, %%ymm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx2_load, AQUIFER2D_INIT_YMM, "vmovupd \\r*32(%[ld]), %%ymm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx2_load_scalar, AQUIFER2D_INIT_YMM, "vmovq \\r*8(%[ld]), %%xmm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx2_store, AQUIFER2D_INIT_YMM, "vmovupd %%ymm15, \\r*32(%[st])", AQUIFER2D_END_AVX)

// 512 bits, AVX-512F; the two-register permute and the ternary logic
// operation read their destination, twelve chains side by side.
AQUIFER2D_KERNEL(avx512_add, AQUIFER2D_INIT_ZMM, "vaddpd %%zmm14, %%zmm15, %%zmm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx512_mul, AQUIFER2D_INIT_ZMM, "vmulpd %%zmm14, %%zmm15, %%zmm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx512_fma, AQUIFER2D_INIT_ZMM, "vfmadd231pd %%zmm15, %%zmm15, %%zmm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx512_div, AQUIFER2D_INIT_ZMM, "vdivpd %%zmm14, %%zmm15, %%zmm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx512_permute, AQUIFER2D_INIT_ZMM, "vpermt2pd %%zmm14, %%zmm13, %%zmm\\r",
                 AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx512_ternary_logic, AQUIFER2D_INIT_ZMM, "vpternlogq $0xca, %%zmm14, %%zmm15, %%zmm\\r",
                 AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx512_and, AQUIFER2D_INIT_ZMM, "vpandq %%zmm14, %%zmm15, %%zmm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx512_load, AQUIFER2D_INIT_ZMM, "vmovupd \\r*64(%[ld]), %%zmm\\r", AQUIFER2D_END_AVX)
AQUIFER2D_KERNEL(avx512_store, AQUIFER2D_INIT_ZMM, "vmovupd %%zmm15, \\r*64(%[st])", AQUIFER2D_END_AVX)

constexpr std::array<instruction_kernel, 10> sse2_kernels = {{
    {"addpd 128", 24, sse2_add},
    {"mulpd 128", 24, sse2_mul},
    {"divpd 128", 24, sse2_div},
    {"unpcklpd 128", 24, sse2_unpack},
    {"andpd 128", 24, sse2_and},
    {"andnpd 128", 24, sse2_andnot},
    {"orpd 128", 24, sse2_or},
    {"movupd load 128", 24, sse2_load},
    {"movsd load 64", 24, sse2_load_scalar},
    {"movupd store 128", 24, sse2_store},
}};
constexpr std::array<instruction_kernel, 11> avx2_kernels = {{
    {"vaddpd 256", 24, avx2_add},
    {"vmulpd 256", 24, avx2_mul},
    {"vfmadd231pd 256", 24, avx2_fma},
    {"vdivpd 256", 24, avx2_div},
    {"vshufpd 256", 24, avx2_shuffle},
    {"vinsertf128 256", 24, avx2_insert},
    {"vblendvpd 256", 24, avx2_blend},
    {"vpand 256", 24, avx2_and},
    {"vmovupd load 256", 24, avx2_load},
    {"vmovq load 64", 24, avx2_load_scalar},
    {"vmovupd store 256", 24, avx2_store},
}};
constexpr std::array<instruction_kernel, 9> avx512_kernels = {{
    {"vaddpd 512", 24, avx512_add},
    {"vmulpd 512", 24, avx512_mul},
    {"vfmadd231pd 512", 24, avx512_fma},
    {"vdivpd 512", 24, avx512_div},
    {"vpermt2pd 512", 24, avx512_permute},
    {"vpternlogq 512", 24, avx512_ternary_logic},
    {"vpandq 512", 24, avx512_and},
    {"vmovupd load 512", 24, avx512_load},
    {"vmovupd store 512", 24, avx512_store},
}};

std::array<instruction_kernel, sse2_kernels.size() + avx2_kernels.size() + avx512_kernels.size()> all_kernels;

bool has_avx2()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
bool has_avx512()
{
    return __builtin_cpu_supports("avx512f");
}

// The operation mixes. A row is what a pass's step does for one vector of
// updates and what its chains do for it after the run; a step is nine rows,
// the first with the top heads loaded; in a side step each row also blends
// twice, its masks loaded. Loads and stores go to the first-level cache, as
// the pass's mostly do. Counted from the kernel's source (pass_kernel.hpp)
// and its functions for a row, and checked against the compiled pass:
//
//   AVX-512, 32 registers: the lane shift of the row below (a scalar load,
//   a permute), the sums' two products and three additions (the weights of
//   the rows above and below are 1), the fused division (a product, a
//   fused multiply-add), the relaxation (a subtraction, a product, an
//   addition), the kept vector stored; the chains: the kept vector and the
//   one two steps before loaded, its lane 0 loaded and shifted in, a
//   subtraction, the sign cleared, an addition.
#define AQUIFER2D_AVX512_ROW                                                                                 \
    "vmovq 8(%[ld]), %%xmm4\n\t"                                                                             \
    "vpermt2pd %%zmm15, %%zmm13, %%zmm4\n\t"                                                                 \
    "vmulpd %%zmm14, %%zmm15, %%zmm0\n\t"                                                                    \
    "vmulpd %%zmm14, %%zmm15, %%zmm1\n\t"                                                                    \
    "vaddpd %%zmm14, %%zmm15, %%zmm2\n\t"                                                                    \
    "vaddpd %%zmm14, %%zmm15, %%zmm3\n\t"                                                                    \
    "vaddpd %%zmm14, %%zmm15, %%zmm5\n\t"                                                                    \
    "vmulpd %%zmm14, %%zmm15, %%zmm6\n\t"                                                                    \
    "vfmadd231pd %%zmm14, %%zmm15, %%zmm6\n\t"                                                               \
    "vsubpd %%zmm14, %%zmm15, %%zmm7\n\t"                                                                    \
    "vmulpd %%zmm14, %%zmm15, %%zmm8\n\t"                                                                    \
    "vaddpd %%zmm14, %%zmm15, %%zmm9\n\t"                                                                    \
    "vmovupd %%zmm9, (%[st])\n\t"                                                                            \
    "vmovupd 64(%[ld]), %%zmm10\n\t"                                                                         \
    "vmovupd 128(%[ld]), %%zmm11\n\t"                                                                        \
    "vmovq 16(%[ld]), %%xmm12\n\t"                                                                           \
    "vpermt2pd %%zmm11, %%zmm13, %%zmm12\n\t"                                                                \
    "vsubpd %%zmm14, %%zmm15, %%zmm10\n\t"                                                                   \
    "vpandq %%zmm14, %%zmm15, %%zmm11\n\t"                                                                   \
    "vaddpd %%zmm14, %%zmm15, %%zmm12\n\t"
// The same row with each operation on the one before's result as in the
// kernel's functions for a row (the sums in order, the fused division, the
// relaxation, the chains' subtraction, sign and addition): the latency of a
// row, rows still independent of each other.
#define AQUIFER2D_AVX512_CHAINED_ROW                                                                         \
    "vmovq 8(%[ld]), %%xmm4\n\t"                                                                             \
    "vpermt2pd %%zmm15, %%zmm13, %%zmm4\n\t"                                                                 \
    "vmulpd %%zmm14, %%zmm15, %%zmm0\n\t"                                                                    \
    "vmulpd %%zmm14, %%zmm15, %%zmm1\n\t"                                                                    \
    "vaddpd %%zmm15, %%zmm4, %%zmm2\n\t"                                                                     \
    "vaddpd %%zmm0, %%zmm2, %%zmm2\n\t"                                                                      \
    "vaddpd %%zmm1, %%zmm2, %%zmm2\n\t"                                                                      \
    "vmulpd %%zmm15, %%zmm2, %%zmm6\n\t"                                                                     \
    "vfmadd231pd %%zmm15, %%zmm2, %%zmm6\n\t"                                                                \
    "vsubpd %%zmm15, %%zmm6, %%zmm7\n\t"                                                                     \
    "vmulpd %%zmm15, %%zmm7, %%zmm8\n\t"                                                                     \
    "vaddpd %%zmm15, %%zmm8, %%zmm9\n\t"                                                                     \
    "vmovupd %%zmm9, (%[st])\n\t"                                                                            \
    "vmovupd 64(%[ld]), %%zmm10\n\t"                                                                         \
    "vmovupd 128(%[ld]), %%zmm11\n\t"                                                                        \
    "vmovq 16(%[ld]), %%xmm12\n\t"                                                                           \
    "vpermt2pd %%zmm11, %%zmm13, %%zmm12\n\t"                                                                \
    "vsubpd %%zmm10, %%zmm12, %%zmm10\n\t"                                                                   \
    "vpandq %%zmm14, %%zmm10, %%zmm11\n\t"                                                                   \
    "vaddpd %%zmm15, %%zmm11, %%zmm12\n\t"
#define AQUIFER2D_AVX512_BLENDS                                                                              \
    "vmovdqu64 192(%[ld]), %%zmm0\n\t"                                                                       \
    "vpternlogq $0xca, %%zmm14, %%zmm15, %%zmm0\n\t"                                                         \
    "vmovdqu64 256(%[ld]), %%zmm1\n\t"                                                                       \
    "vpternlogq $0xca, %%zmm14, %%zmm15, %%zmm1\n\t"
#define AQUIFER2D_AVX512_TOP "vmovupd 320(%[ld]), %%zmm2\n\t"

//   AVX2, 16 registers: the old values loaded twice and the next step's
//   stored, the lane shift (a scalar load, an insertion of the upper half, a
//   shuffle), the sums, the fused division and the relaxation as above, the
//   difference old - new, the kept difference and the history stored; the
//   chains: the difference loaded, its sign cleared, an addition.
#define AQUIFER2D_AVX2_ROW                                                                                   \
    "vmovupd (%[ld]), %%ymm0\n\t"                                                                            \
    "vmovupd %%ymm15, (%[st])\n\t"                                                                           \
    "vmovq 8(%[ld]), %%xmm4\n\t"                                                                             \
    "vinsertf128 $1, %%xmm15, %%ymm4, %%ymm5\n\t"                                                            \
    "vshufpd $4, %%ymm15, %%ymm5, %%ymm6\n\t"                                                                \
    "vmulpd %%ymm14, %%ymm15, %%ymm1\n\t"                                                                    \
    "vmulpd %%ymm14, %%ymm15, %%ymm2\n\t"                                                                    \
    "vaddpd %%ymm14, %%ymm15, %%ymm3\n\t"                                                                    \
    "vaddpd %%ymm14, %%ymm15, %%ymm7\n\t"                                                                    \
    "vaddpd %%ymm14, %%ymm15, %%ymm8\n\t"                                                                    \
    "vmulpd %%ymm14, %%ymm15, %%ymm9\n\t"                                                                    \
    "vfmadd231pd %%ymm14, %%ymm15, %%ymm9\n\t"                                                               \
    "vmovupd 32(%[ld]), %%ymm10\n\t"                                                                         \
    "vsubpd %%ymm14, %%ymm15, %%ymm11\n\t"                                                                   \
    "vmulpd %%ymm14, %%ymm15, %%ymm12\n\t"                                                                   \
    "vaddpd %%ymm14, %%ymm15, %%ymm13\n\t"                                                                   \
    "vsubpd %%ymm14, %%ymm15, %%ymm0\n\t"                                                                    \
    "vmovupd %%ymm13, 32(%[st])\n\t"                                                                         \
    "vmovupd %%ymm13, 64(%[st])\n\t"                                                                         \
    "vmovupd 64(%[ld]), %%ymm1\n\t"                                                                          \
    "vpand %%ymm14, %%ymm15, %%ymm2\n\t"                                                                     \
    "vaddpd %%ymm14, %%ymm15, %%ymm3\n\t"
#define AQUIFER2D_AVX2_BLENDS                                                                                \
    "vmovupd 96(%[ld]), %%ymm4\n\t"                                                                          \
    "vblendvpd %%ymm4, %%ymm14, %%ymm15, %%ymm5\n\t"                                                         \
    "vmovupd 128(%[ld]), %%ymm6\n\t"                                                                         \
    "vblendvpd %%ymm6, %%ymm14, %%ymm15, %%ymm7\n\t"
#define AQUIFER2D_AVX2_TOP "vmovupd 160(%[ld]), %%ymm8\n\t"

//   Baseline, 16 registers of 128 bits: as AVX2, but the lane shift a
//   scalar load and an unpack, the division the divider's, and a blend the
//   three operations and, and-not, or. The pass is compiled to SSE2's
//   two-operand forms, which need copies of registers where a value is used
//   again; the mix takes the same operations in their three-operand VEX
//   encoding, which the same pipes execute, so that it counts the
//   operations and not the copies.
#define AQUIFER2D_BASELINE_ROW                                                                               \
    "vmovupd (%[ld]), %%xmm0\n\t"                                                                            \
    "vmovupd %%xmm15, (%[st])\n\t"                                                                           \
    "vmovq 8(%[ld]), %%xmm4\n\t"                                                                             \
    "vunpcklpd %%xmm15, %%xmm4, %%xmm5\n\t"                                                                  \
    "vmulpd %%xmm14, %%xmm15, %%xmm1\n\t"                                                                    \
    "vmulpd %%xmm14, %%xmm15, %%xmm2\n\t"                                                                    \
    "vaddpd %%xmm14, %%xmm15, %%xmm3\n\t"                                                                    \
    "vaddpd %%xmm14, %%xmm15, %%xmm7\n\t"                                                                    \
    "vaddpd %%xmm14, %%xmm15, %%xmm8\n\t"                                                                    \
    "vdivpd %%xmm14, %%xmm15, %%xmm9\n\t"                                                                    \
    "vmovupd 16(%[ld]), %%xmm10\n\t"                                                                         \
    "vsubpd %%xmm14, %%xmm15, %%xmm11\n\t"                                                                   \
    "vmulpd %%xmm14, %%xmm15, %%xmm12\n\t"                                                                   \
    "vaddpd %%xmm14, %%xmm15, %%xmm13\n\t"                                                                   \
    "vsubpd %%xmm14, %%xmm15, %%xmm0\n\t"                                                                    \
    "vmovupd %%xmm13, 16(%[st])\n\t"                                                                         \
    "vmovupd %%xmm13, 32(%[st])\n\t"                                                                         \
    "vmovupd 32(%[ld]), %%xmm1\n\t"                                                                          \
    "vpand %%xmm14, %%xmm15, %%xmm2\n\t"                                                                     \
    "vaddpd %%xmm14, %%xmm15, %%xmm3\n\t"
#define AQUIFER2D_BASELINE_BLENDS                                                                            \
    "vmovupd 48(%[ld]), %%xmm4\n\t"                                                                          \
    "vandpd %%xmm14, %%xmm15, %%xmm5\n\t"                                                                    \
    "vandnpd %%xmm14, %%xmm15, %%xmm6\n\t"                                                                   \
    "vorpd %%xmm14, %%xmm15, %%xmm7\n\t"                                                                     \
    "vmovupd 64(%[ld]), %%xmm8\n\t"                                                                          \
    "vandpd %%xmm14, %%xmm15, %%xmm9\n\t"                                                                    \
    "vandnpd %%xmm14, %%xmm15, %%xmm10\n\t"                                                                  \
    "vorpd %%xmm14, %%xmm15, %%xmm11\n\t"
#define AQUIFER2D_BASELINE_TOP "vmovupd 80(%[ld]), %%xmm12\n\t"

// A block of 100 steps: `side` side steps, then the rest, each a loop of
// one step so that the code stays in the processor's decoded-instruction
// cache, as a pass's step does.
#define AQUIFER2D_STEP(top, blends, row) top blends row ".rept 8\n\t" blends row ".endr\n\t"
#define AQUIFER2D_MIX(function, init, side, top, blends, row, end)                                           \
    void function(long loops)                                                                                \
    {                                                                                                        \
        long steps = 0;                                                                                      \
        asm volatile(                                                                                        \
            init "1:\n\t"                                                                                    \
                 "mov $" #side ", %[k]\n\t"                                                                  \
                 "2:\n\t" AQUIFER2D_STEP(top, blends, row) "dec %[k]\n\tjnz 2b\n\t"                          \
                                                           "mov $100-" #side ", %[k]\n\t"                    \
                                                           "3:\n\t" AQUIFER2D_STEP(                          \
                                                               top, "", row) "dec %[k]\n\tjnz 3b\n\t"        \
                                                                             "dec %[n]\n\tjnz 1b\n\t" end    \
            : [n] "+r"(loops), [k] "=&r"(steps)                                                              \
            : [ld] "r"(memory.loaded), [st] "r"(memory.stored)                                               \
            : AQUIFER2D_CLOBBERS);                                                                           \
    }

// Some lane is on a side in 2 (W - 1) + 10 of a row's 100 steps (the
// kernel's last_edge_lead, and column 100).
AQUIFER2D_MIX(avx512_mix, AQUIFER2D_INIT_ZMM, 24, AQUIFER2D_AVX512_TOP, AQUIFER2D_AVX512_BLENDS,
              AQUIFER2D_AVX512_ROW, AQUIFER2D_END_AVX)
AQUIFER2D_MIX(avx2_mix, AQUIFER2D_INIT_YMM, 16, AQUIFER2D_AVX2_TOP, AQUIFER2D_AVX2_BLENDS, AQUIFER2D_AVX2_ROW,
              AQUIFER2D_END_AVX)
AQUIFER2D_MIX(baseline_mix, AQUIFER2D_INIT_YMM, 12, AQUIFER2D_BASELINE_TOP, AQUIFER2D_BASELINE_BLENDS,
              AQUIFER2D_BASELINE_ROW, AQUIFER2D_END_AVX)

AQUIFER2D_MIX(avx512_chained_mix, AQUIFER2D_INIT_ZMM, 24, AQUIFER2D_AVX512_TOP, AQUIFER2D_AVX512_BLENDS,
              AQUIFER2D_AVX512_CHAINED_ROW, AQUIFER2D_END_AVX)

constexpr operation_mix avx512_operations = {pass_avx512_lanes, avx512_mix, avx512_chained_mix};
constexpr operation_mix avx2_operations = {pass_avx2_lanes, avx2_mix, nullptr};
constexpr operation_mix baseline_operations = {pass_baseline_lanes, baseline_mix, nullptr};

} // namespace

void run_clock_chain(long loops)
{
    long sum = 0;
    asm volatile("1:\n\t.rept 100\n\tadd $1, %[sum]\n\t.endr\n\tdec %[n]\n\tjnz 1b"
                 : [n] "+r"(loops), [sum] "+r"(sum)
                 :
                 : "cc");
}

std::span<const instruction_kernel> instruction_kernels()
{
    std::size_t count = 0;
    const auto add = [&](const auto& kernels) {
        for (const instruction_kernel& k : kernels) {
            all_kernels[count++] = k;
        }
    };
    add(sse2_kernels);
    if (has_avx2()) {
        add(avx2_kernels);
    }
    if (has_avx512()) {
        add(avx512_kernels);
    }
    return {all_kernels.data(), count};
}

const operation_mix* operation_mix_of(const pass_variant& pass)
{
    // The baseline's mix is written in VEX encodings, which need AVX.
    return pass.run == run_pass_avx512 && has_avx512()                           ? &avx512_operations
           : pass.run == run_pass_avx2 && has_avx2()                             ? &avx2_operations
           : pass.run == run_pass_baseline && __builtin_cpu_supports("avx") != 0 ? &baseline_operations
                                                                                 : nullptr;
}

} // namespace aquifer2d::bench
