// The floor of a pass: the vector operations and memory accesses its steps
// and chains perform per vector of updates, on data with no chain from one
// step to the next, so that nothing but the machine's pipes (and its caches,
// for the same footprint) bounds it. Included by one translation unit per
// instruction set, each compiled with its pass's flags and shape.
//
// A floor step is a pass step's nine rows, each computing what a row of the
// pass computes, from the same kind of operands:
//
//   the lane shift of the row below, its lane 0 a double loaded from what a
//   step wrote 101 - 2W steps before; the Gauss-Seidel sums, the division or
//   its fused replacement, the relaxation; row 1's top heads loaded; in the
//   steps with a lane on a side (the same steps as the pass's) the two
//   blends with their masks loaded; the stores the pass's step makes (the
//   kept vector, and where the steps compute the corrections the difference,
//   the history and the old values' slot, whose loads come with it);
//
// and then what the pass's chains do for the same vector after the run: the
// kept vector loaded, and where the chains compute the corrections the one
// two steps before with its shift and subtraction, the sign clear and the
// addition to a sum. The chains' loads read vectors written half a run
// before, as the chains read the run's steps long after the steps wrote them.
//
// The memory it goes through is the pass's, or a few steps of it that stay
// in the first-level cache, or none: in registers alone, what memory would
// carry comes from the row's own values (floor_footprint).
//
// What breaks the chains is that every step's operands are the same
// registers, which an empty assembler statement declares changed before
// each row, so that the compiler computes every row anew and the processor
// sees no dependence between rows, steps or sums; an empty statement that
// takes each row's sum keeps its computation alive. Neither emits an
// instruction.
#pragma once

#include "floor.hpp"
#include "flow/pass_kernel.hpp"

namespace aquifer2d {
namespace {

using bench::floor_footprint;

// With the pass's footprint a floor goes through as much memory as the pass
// keeps: the kept vectors of a whole run, mostly in the second-level cache,
// and the history. Otherwise it cycles through this many steps of them.
inline constexpr int first_level_steps = 16;

// The floor's own memory, the size of the pass's.
template <int width, int wave>
lanes<width, wave> floor_kept[last_row - first_row + 1][run_steps<wave>];
template <int width, int wave>
lanes<width, wave> floor_history[history_steps][last_row - first_row + 1];
template <int width, int wave>
lanes<width, wave> floor_olds[2][last_row - first_row + 1];
alignas(64) pass_top floor_top;

// `steps` floor steps of nine rows of `wave` updates each, cycling through
// the steps of its buffers, the side steps among them as often as in the
// pass.
template <int width, int wave, class Divide, corrections_in where, olds_in olds, floor_footprint footprint>
[[gnu::always_inline]] inline void run_floor_kernel_in(long steps)
{
    using vector = lanes<width, wave>;
    constexpr bool pass_footprint = footprint == floor_footprint::pass;
    constexpr bool in_memory = footprint != floor_footprint::registers;
    // The steps the floor cycles through, and how far back a lane 0 and a
    // chain read.
    constexpr int steps_in_run = pass_footprint ? run_steps<wave> : first_level_steps;
    constexpr int history_length = pass_footprint ? history_steps : first_level_steps;
    constexpr int lag = pass_footprint ? writer_lag<wave> : first_level_steps / 2;
    constexpr bool chains_correct = where == corrections_in::chains;
    constexpr bool olds_in_memory = olds == olds_in::memory;
    constexpr int writer = wave - 1;
    vector(&kept)[last_row - first_row + 1][run_steps<wave>] = floor_kept<width, wave>;

    // The operands of every row, as a step of the pass has them in
    // registers: heads of this problem's size, far from the subnormal range.
    using part = typename vector::part;
    static_assert(vector::parts == 1, "a row is one register");
    const part zero = {};
    part above_in = zero + 0.41;
    part below_in = zero + 0.43;
    part left_in = zero + 0.45;
    part right_in = zero + 0.47;
    part old_in = zero + 0.44;
    part sum_in = zero;
    double lane0_in = 0.42;
    vector* olds_now = floor_olds<width, wave>[0];
    vector* olds_next = floor_olds<width, wave>[1];
    // A step `back` steps before s, in the run's buffer.
    const auto before = [](int s, int back) { return s >= back ? s - back : s - back + steps_in_run; };

    const auto step = [&]<bool edges>(int s, int lead) __attribute__((always_inline))
    {
        const int chain_step = before(s, steps_in_run / 2);
        each_row([&]<int i>() __attribute__((always_inline)) {
            // Each operand in the register it stays in ("v": with AVX-512
            // any of the 32).
            asm volatile(""
                         : "+v"(above_in), "+v"(below_in), "+v"(left_in), "+v"(right_in), "+v"(old_in),
                           "+v"(sum_in), "+v"(lane0_in));
            const vector in_above = {{above_in}};
            const vector in_below = {{below_in}};
            const vector in_left = {{left_in}};
            const vector in_right = {{right_in}};
            const vector in_old = {{old_in}};
            const int column = lead - (i - first_row) < first_column ? lead - (i - first_row) + last_column
                                                                     : lead - (i - first_row);
            vector old = in_old;
            if constexpr (olds_in_memory && in_memory) {
                old = olds_now[i - first_row];
                olds_next[i - first_row] = in_right;
            }
            const auto lane0 = [&](int at) {
                if constexpr (!in_memory) {
                    static_cast<void>(at);
                    return lane0_in;
                } else if constexpr (chains_correct) {
                    return kept[i - first_row][at].p[writer / width][writer % width];
                } else {
                    return floor_history<width, wave>[at % history_length][i - first_row]
                        .p[writer / width][writer % width];
                }
            };
            const vector above =
                i == first_row && in_memory ? load<width, wave>(floor_top.lane[column]) : in_above;
            const vector right_below = i == last_row ? old : shift_in(in_below, lane0(before(s, lag)));
            vector left = in_left;
            vector side = in_right;
            if constexpr (edges) {
                left = select(load_mask<width, wave>(tables.on_first[column]), old, left);
                side = select(load_mask<width, wave>(tables.on_last[column]), old, side);
            }
            const vector value = each_part<width, wave>([&](int c) {
                return gauss_seidel_value(above.p[c], right_below.p[c], left.p[c], side.p[c], Divide{});
            });
            const vector old_again = olds_in_memory && in_memory ? olds_now[i - first_row] : old;
            const vector updated =
                each_part<width, wave>([&](int c) { return over_relax(value.p[c], old_again.p[c]); });
            // The chain's part: a vector the steps kept long before.
            vector correction_of;
            if constexpr (!in_memory) {
                // What memory would carry comes from the row's own values,
                // with the chains' shift where they compute the corrections.
                const vector old_of = chains_correct ? shift_in(in_left, lane0_in) : old_again;
                correction_of =
                    each_part<width, wave>([&](int c) { return correction(old_of.p[c], updated.p[c]); });
            } else if constexpr (chains_correct) {
                kept[i - first_row][s] = updated;
                const vector old_kept =
                    shift_in(kept[i - first_row][before(chain_step, 2)], lane0(before(chain_step, lag + 1)));
                correction_of = each_part<width, wave>(
                    [&](int c) { return correction(old_kept.p[c], kept[i - first_row][chain_step].p[c]); });
            } else {
                kept[i - first_row][s] =
                    each_part<width, wave>([&](int c) { return old_again.p[c] - updated.p[c]; });
                floor_history<width, wave>[s % history_length][i - first_row] = updated;
                correction_of = each_part<width, wave>(
                    [&](int c) { return magnitude(kept[i - first_row][chain_step].p[c]); });
            }
            const part sum = correction_of.p[0] + sum_in;
            asm volatile("" : : "v"(sum));
        });
        std::swap(olds_now, olds_next);
    };

    constexpr int last_edge_lead = 2 * (wave - 1) + 1 + last_row - first_row;
    int lead = last_column;
    int s = 0;
    for (long n = 0; n < steps; ++n) {
        s = s + 1 == steps_in_run ? 0 : s + 1;
        lead = lead == last_column ? first_column : lead + 1;
        if (lead <= last_edge_lead || lead == last_column) {
            step.template operator()<true>(s, lead);
        } else {
            step.template operator()<false>(s, lead);
        }
    }
}

template <int width, int wave, class Divide, corrections_in where, olds_in olds>
void run_floor_kernel(long steps, floor_footprint footprint)
{
    if (footprint == floor_footprint::pass) {
        run_floor_kernel_in<width, wave, Divide, where, olds, floor_footprint::pass>(steps);
    } else if (footprint == floor_footprint::registers) {
        run_floor_kernel_in<width, wave, Divide, where, olds, floor_footprint::registers>(steps);
    } else {
        run_floor_kernel_in<width, wave, Divide, where, olds, floor_footprint::first_level>(steps);
    }
}

} // namespace
} // namespace aquifer2d
