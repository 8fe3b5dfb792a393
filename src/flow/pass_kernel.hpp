// One pass of the pipelined sweeps: up to eight consecutive sweeps in flight
// at once, one per vector lane. Included by one translation unit per
// instruction set, each of which compiles the same pass for its own vectors.
//
// Why this computes exactly what the literal sweep computes. In sweep k, cell
// (i, j) reads (i-1, j) and (i, j-1) of sweep k and (i+1, j), (i, j+1) and
// itself of sweep k-1; nothing else. Give cell (i, j) of sweep k0 + l the
// step s = i + j + 2l. Every operand of a cell then comes from step s-1 or
// s-2, so all cells of one step are independent of each other, and the pass
// computes them together: step s holds, for each row i, one vector whose lane
// l is cell (i, s - i - 2l) of sweep k0 + l. The operands line up as
//
//   above  (i-1, j) of lane l      row i-1 of step s-1, same lane
//   left   (i, j-1) of lane l      row i   of step s-1, same lane
//   right  (i, j+1) of lane l-1    row i   of step s-1, one lane over
//   below  (i+1, j) of lane l-1    row i+1 of step s-1, one lane over
//   old    (i, j)   of lane l-1    row i   of step s-2, one lane over
//
// and lane 0 takes its lane l-1 operands, the sweep before the pass, from
// the grid. Each lane performs relax_cell on exactly the operands the literal
// sweep gives that cell, so it rounds exactly as the literal sweep does.
//
// The boundaries are what the literal sweep's ghost copies make them: the
// ghost left of column 1 and right of column 100 hold the cell's own value
// of the sweep before, and so does the ghost below row 9; above row 1 is the
// prescribed top head. Substituting `old` there is the same number.
//
// The sum of corrections must be accumulated in the literal row-major order,
// a serial chain. The pass keeps every correction, zero outside the grid, and
// then sums row by row with one lane per sweep: lane l meets its row's cells
// left to right, with zeros before and after, and adding zero to a sum that
// is never negative leaves it unchanged, so each lane's sum is bit for bit
// the literal one.
#pragma once

#include "flow/cell_update.hpp"
#include "flow/grid.hpp"
#include "flow/pass.hpp"

#include <utility>

namespace aquifer2d {

namespace {

using lanes = double __attribute__((vector_size(pass_lanes * sizeof(double))));

[[gnu::always_inline]] inline lanes load(const double* from)
{
    lanes v;
    __builtin_memcpy(&v, from, sizeof v);
    return v;
}

// The vector one lane over: lane l takes lane l-1 of `v`, lane 0 takes `first`.
[[gnu::always_inline]] inline lanes shift_in(lanes v, double first)
{
    const lanes carried = {first};
    return __builtin_shufflevector(v, carried, 8, 0, 1, 2, 3, 4, 5, 6);
}

// Rows 0..10 of one step; rows 0 and 10 are never used, which keeps the
// indices those of the grid.
using step_rows = lanes[grid_rows];

// What a step carries to the next: each row's new values, and each row's
// right-hand operands, which are the next step's old values (lane l-1 of the
// same cell, one step later).
struct step_state {
    step_rows updated;
    step_rows right;
};

// The right-hand operands of row i at step s: the row's previous values one
// lane over, lane 0 from the grid. They serve three times: as `right` of row
// i, as `below` of row i-1 in the same step, and as `old` of row i in the
// next step.
template <int i>
[[gnu::always_inline]] inline lanes right_of(const pass_grid& grid, const step_rows& previous, int s)
{
    return shift_in(previous[i], grid.cell[i][pass_pad + s - i + 1]);
}

// Row i of step s. `at_edge` is false where every lane of every row lies
// inside the grid and clear of columns 1 and 100: no lane needs a boundary.
template <int i, bool at_edge>
[[gnu::always_inline]] inline lanes relax_row(pass_grid& grid, const pass_top& top, const step_state& last,
                                              const step_rows& right, int s, int last_lane,
                                              lanes* corrections)
{
    const int lead = s - i; // column of lane 0
    const lanes old = last.right[i];
    lanes above;
    if constexpr (i == first_row) {
        above = load(top.lane[s - 1]);
    } else {
        above = last.updated[i - 1];
    }
    lanes below;
    if constexpr (i == last_row) {
        below = old;
    } else {
        below = right[i + 1];
    }

    lanes updated;
    if constexpr (at_edge) {
        const lanes lane_lag = {0, 2, 4, 6, 8, 10, 12, 14};
        const lanes column = static_cast<double>(lead) - lane_lag;
        const lanes left = column == first_column ? old : last.updated[i];
        const lanes right_hand = column == last_column ? old : right[i];
        const auto inside = column >= first_column && column <= last_column;
        // Lanes outside the grid stay zero, so their corrections are zero too.
        updated = inside ? relax_cell(above, below, left, right_hand, old) : lanes{};
    } else {
        updated = relax_cell(above, below, last.updated[i], right[i], old);
    }
    corrections[i] = correction(old, updated);
    // The last sweep of the pass goes back to the grid, behind every column
    // that lane 0 still has to read.
    grid.cell[i][pass_pad + lead - 2 * last_lane] = updated[last_lane];
    return updated;
}

// One step: the nine rows' right-hand operands, then the nine rows, which are
// independent of each other.
template <bool at_edge, int... i>
[[gnu::always_inline]] inline void relax_step(pass_grid& grid, const pass_top& top, step_state& state, int s,
                                              int last_lane, lanes* corrections,
                                              std::integer_sequence<int, i...>)
{
    step_state next;
    ((next.right[i] = right_of<i>(grid, state.updated, s)), ...);
    ((next.updated[i] = relax_row<i, at_edge>(grid, top, state, next.right, s, last_lane, corrections)), ...);
    state = next;
}

[[gnu::always_inline]] inline void run_pass_kernel(pass_grid& grid, const pass_top& top, int count,
                                                   double* sums)
{
    using rows = decltype([]<int... k>(std::integer_sequence<int, k...>) {
        return std::integer_sequence<int, (first_row + k)...>{};
    }(std::make_integer_sequence<int, last_row - first_row + 1>{}));

    const int last_lane = count - 1;
    const int last_step = last_row + last_column + 2 * last_lane;
    // Between these steps every lane of every row lies inside the grid, clear
    // of the side boundaries.
    const int first_clear_step = last_row + first_column + 1 + 2 * (pass_lanes - 1);
    const int last_clear_step = first_row + last_column - 1;

    // Every correction of the pass, by step and row; the sums follow.
    static step_rows corrections[pass_steps];

    // Before the first step nothing is updated yet; the old values of the
    // first step are the right-hand operands of the step before it.
    step_state state = {};
    [&]<int... i>(std::integer_sequence<int, i...>)
    {
        ((state.right[i] = right_of<i>(grid, state.updated, pass_first_step - 1)), ...);
    }
    (rows{});

    int s = pass_first_step;
    for (; s < first_clear_step; ++s) {
        relax_step<true>(grid, top, state, s, last_lane, corrections[s], rows{});
    }
    for (; s <= last_clear_step; ++s) {
        relax_step<false>(grid, top, state, s, last_lane, corrections[s], rows{});
    }
    for (; s <= last_step; ++s) {
        relax_step<true>(grid, top, state, s, last_lane, corrections[s], rows{});
    }

    lanes sum = {};
    for (int i = first_row; i <= last_row; ++i) {
        for (s = i + first_column; s <= i + last_column + 2 * last_lane; ++s) {
            sum = corrections[s][i] + sum;
        }
    }
    for (int l = 0; l < count; ++l) {
        sums[l] = sum[l];
    }
}

} // namespace
} // namespace aquifer2d
