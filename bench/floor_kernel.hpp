// The own-stream floor of a pass: the vector operations and memory accesses
// its steps and chains perform per vector of updates, as the compiler makes
// them from the kernel's functions, on data with no chain from one step to
// the next; each row's operations still wait for each other as in the pass,
// and the compiler's register copies and address arithmetic come with them,
// so it is the pass's own stream that bounds it, not the machine's pipes
// alone (pipes.hpp measures those). Included by one translation unit per
// instruction set, each compiled with its pass's flags and given its pass's
// lanes and register file, from which the shape follows as in the pass
// (register_file): with thirty-two registers the old values stay in
// registers, the steps keep their new values and the chains compute the
// corrections; with sixteen the old values go through memory and the steps
// keep the differences and a history.
//
// A floor step is a pass step's nine rows, each computed by the kernel's own
// functions for a row (row_value and relax_row, and kept_correction for what
// the chains add), from the same kind of operands:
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
// takes each row's sum keeps its computation alive. None of the empty
// statements emits an instruction.
#pragma once

#include "floor.hpp"
#include "flow/pass_kernel.hpp"

#include <type_traits>
#include <utility>

namespace aquifer2d {
namespace {

using bench::floor_footprint;

// With the pass's footprint a floor goes through as much memory as the pass
// keeps: the kept vectors of a whole run, mostly in the second-level cache,
// and the history. Otherwise it cycles through this many steps of them.
inline constexpr int first_level_steps = 16;

// The floor's own memory, in the layout and of the size of what the pass
// keeps (pass_kept, pass_history and pass_olds in the kernel): the kept
// vectors by row and step, the history by step and row, and the two slots of
// the old values.
alignas(64) pass_top floor_top;
template <int lanes>
lane_vector<lanes> floor_kept[pass_rows][run_last_step<lanes> + 1];
template <int lanes>
lane_vector<lanes> floor_history[history_steps][pass_rows];
template <int lanes>
lane_vector<lanes> floor_olds[2][pass_rows];

// `steps` floor steps of nine rows of `lanes` updates each, in the shape the
// pass takes from `vector_registers`, cycling through the steps of its
// buffers, the side steps among them as often as in the pass.
template <int lanes, int vector_registers, class Divide, floor_footprint footprint>
[[gnu::always_inline]] inline void run_floor_kernel_in(long steps)
{
    using vector = lane_vector<lanes>;
    using shape = register_file<vector_registers>;
    constexpr bool pass_footprint = footprint == floor_footprint::pass;
    constexpr bool in_memory = footprint != floor_footprint::registers;
    constexpr int kept_steps = run_last_step<lanes> + 1;
    // The steps the floor cycles through, and how far back a lane 0 and a
    // chain read.
    constexpr int steps_in_run = pass_footprint ? kept_steps : first_level_steps;
    constexpr int history_length = pass_footprint ? history_steps : first_level_steps;
    constexpr int lag = pass_footprint ? writer_lag<lanes> : first_level_steps / 2;
    constexpr bool olds_in_memory = !shape::olds_in_registers && in_memory;
    constexpr int writer = lanes - 1;
    auto& kept = floor_kept<lanes>;

    // The operands of every row, as a step of the pass has them in
    // registers: heads of this problem's size, far from the subnormal range.
    const vector zero = {};
    vector above_in = zero + 0.41;
    vector below_in = zero + 0.43;
    vector left_in = zero + 0.45;
    vector right_in = zero + 0.47;
    vector old_in = zero + 0.44;
    vector sum_in = zero;
    double lane0_in = 0.42;
    vector* olds_now = floor_olds<lanes>[0];
    vector* olds_next = floor_olds<lanes>[1];
    // A step `back` steps before s, in the run's buffer.
    const auto before = [](int s, int back) { return s >= back ? s - back : s - back + steps_in_run; };

    const auto step = [&](int s, int lead, auto edges) __attribute__((always_inline))
    {
        const int chain_step = before(s, steps_in_run / 2);
        // The lead as if unknown, so that each row's column is computed from
        // it in the step; else the compiler carries the nine columns from
        // step to step and, short of integer registers beside the floor's
        // pointers, keeps them on the stack.
        asm("" : "+r"(lead));
#pragma GCC unroll pass_rows
        for (int r = 0; r < pass_rows; ++r) {
            // Each operand in the register it stays in ("v": with AVX-512
            // any of the 32).
            asm volatile(""
                         : "+v"(above_in), "+v"(below_in), "+v"(left_in), "+v"(right_in), "+v"(old_in),
                           "+v"(sum_in), "+v"(lane0_in));
            const int column = row_column(lead, r);
            vector old = old_in;
            if constexpr (olds_in_memory) {
                old = olds_now[r];
                olds_next[r] = right_in;
            }
            // The writer's value of `row` made at step `at`.
            const auto lane0 = [&](int row, int at) {
                if constexpr (!in_memory) {
                    static_cast<void>(row);
                    static_cast<void>(at);
                    return lane0_in;
                } else if constexpr (shape::olds_in_registers) {
                    return kept[row][at][writer];
                } else {
                    return floor_history<lanes>[at % history_length][row][writer];
                }
            };
            const vector above = r == 0 && in_memory ? load_vector<vector>(floor_top.lane[column]) : above_in;
            // A lane shift a row, as in the pass: the first row's `right`,
            // then each row's `below`, the next row's `right`, but the last's.
            const vector below = r == pass_rows - 1 ? old : shift_in(below_in, lane0(r + 1, before(s, lag)));
            const vector right = r == 0 ? shift_in(right_in, lane0(r, before(s, lag))) : right_in;
            const vector value = row_value<Divide>(above, below, left_in, right, old, column, edges);
            const vector old_again = olds_in_memory ? olds_now[r] : old;
            const relaxed_row<vector> row = relax_row<vector_registers>(value, old_again);
            // The chain's part: a vector the steps kept long before.
            vector correction_of;
            if constexpr (!in_memory) {
                // What memory would carry comes from the row's own values,
                // with the chains' shift where they compute the corrections.
                const vector old_of = shape::olds_in_registers ? shift_in(left_in, lane0_in) : old_again;
                correction_of = kept_correction<vector_registers>(row.kept, old_of);
            } else if constexpr (shape::olds_in_registers) {
                kept[r][s] = row.kept;
                const vector old_kept =
                    shift_in(kept[r][before(chain_step, 2)], lane0(r, before(chain_step, lag + 1)));
                correction_of = kept_correction<vector_registers>(kept[r][chain_step], old_kept);
            } else {
                kept[r][s] = row.kept;
                floor_history<lanes>[s % history_length][r] = row.updated;
                correction_of = kept_correction<vector_registers>(kept[r][chain_step], old_again);
            }
            const vector sum = correction_of + sum_in;
            asm volatile("" : : "v"(sum));
        }
        std::swap(olds_now, olds_next);
    };

    constexpr int last_edge_lead = 2 * (lanes - 1) + pass_rows;
    int lead = last_column;
    int s = 0;
    for (long n = 0; n < steps; ++n) {
        s = s + 1 == steps_in_run ? 0 : s + 1;
        lead = lead == last_column ? first_column : lead + 1;
        if (lead <= last_edge_lead || lead == last_column) {
            step(s, lead, std::true_type{});
        } else {
            step(s, lead, std::false_type{});
        }
    }
}

template <int lanes, int vector_registers, class Divide>
void run_floor_kernel(long steps, floor_footprint footprint)
{
    if (footprint == floor_footprint::pass) {
        run_floor_kernel_in<lanes, vector_registers, Divide, floor_footprint::pass>(steps);
    } else if (footprint == floor_footprint::registers) {
        run_floor_kernel_in<lanes, vector_registers, Divide, floor_footprint::registers>(steps);
    } else {
        run_floor_kernel_in<lanes, vector_registers, Divide, floor_footprint::first_level>(steps);
    }
}

} // namespace
} // namespace aquifer2d
