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
// The pass computes the lower rows one step behind the upper ones, so that
// the processor has one half's work at hand while the other waits; that
// changes when a cell is computed, never from which operands.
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

// The eight lanes of a pass as the machine's own vectors of `width` doubles:
// one vector with AVX-512, two with AVX2, four with SSE2. Arithmetic goes
// part by part; only the shift from lane to lane crosses parts.
template <int width>
struct lanes {
    typedef double part __attribute__((vector_size(static_cast<unsigned>(width) * sizeof(double))));
    static constexpr int parts = pass_lanes / width;
    part p[static_cast<unsigned>(parts)];
};

template <int width, class Apply>
[[gnu::always_inline]] inline lanes<width> each_part(Apply apply)
{
    lanes<width> result;
    for (int c = 0; c < lanes<width>::parts; ++c) {
        result.p[c] = apply(c);
    }
    return result;
}

template <int width>
[[gnu::always_inline]] inline lanes<width> load(const double* from)
{
    lanes<width> v;
    __builtin_memcpy(&v, from, sizeof v);
    return v;
}

// The lanes one over: lane l takes lane l-1 of `v`, lane 0 takes `first`.
template <int width>
[[gnu::always_inline]] inline lanes<width> shift_in(const lanes<width>& v, double first)
{
    using part = typename lanes<width>::part;
    // Lane 0 of the result takes lane `from` of `a`, lanes 1.. the first
    // lanes of `b`.
    const auto carry = []<int from>(part a, part b) {
        return [&]<int... k>(std::integer_sequence<int, k...>)
        {
            return __builtin_shufflevector(a, b, (k == 0 ? from : width + k - 1)...);
        }
        (std::make_integer_sequence<int, width>{});
    };
    const part carried = {first};
    return each_part<width>([&](int c) {
        return c == 0 ? carry.template operator()<0>(carried, v.p[0])
                      : carry.template operator()<width - 1>(v.p[c - 1], v.p[c]);
    });
}

// Rows 0..10 of one step; rows 0 and 10 are never used, which keeps the
// indices those of the grid.
template <int width>
using step_rows = lanes<width>[grid_rows];

// What a step carries to the next: each row's new values, and each row's
// right-hand operands, which are the next step's old values (lane l-1 of the
// same cell, one step later).
template <int width>
struct step_state {
    step_rows<width> updated;
    step_rows<width> right;
};

// The right-hand operands of row i at step s: the row's previous values one
// lane over, lane 0 from the grid. They serve three times: as `right` of row
// i, as `below` of row i-1 in the same step, and as `old` of row i in the
// next step.
template <int i, int width>
[[gnu::always_inline]] inline lanes<width> right_of(const pass_grid& grid, const step_rows<width>& previous,
                                                    int s)
{
    return shift_in(previous[i], grid.cell[i][pass_pad + s - i + 1]);
}

// Which side boundary the lanes of a step may meet. Early in a pass lanes
// lie left of the grid or on column 1, late in a pass on column 100 or right
// of it, and in between every lane of every row is clear of both.
enum class edge { left, none, right };

// Row i of step s, for lanes that meet at most the boundary `side`.
template <int i, edge side, int width>
[[gnu::always_inline]] inline lanes<width>
relax_row(pass_grid& grid, const pass_top& top, const step_state<width>& last, const step_rows<width>& right,
          int s, int last_lane, lanes<width>* corrections)
{
    using part = typename lanes<width>::part;
    const int lead = s - i; // column of lane 0
    const lanes<width>& old = last.right[i];
    const lanes<width> above = i == first_row ? load<width>(top.lane[s - 1]) : last.updated[i - 1];
    // Row 9 has no row below: the ghost row holds its own previous values.
    const lanes<width>& below = i == last_row ? old : right[i + 1];

    const lanes<width> updated = each_part<width>([&](int c) {
        if constexpr (side == edge::none) {
            return relax_cell(above.p[c], below.p[c], last.updated[i].p[c], right[i].p[c], old.p[c]);
        } else {
            // Column of each lane; lanes outside the grid stay zero, so
            // their corrections are zero too.
            part column = {};
            for (int k = 0; k < width; ++k) {
                column[k] = static_cast<double>(lead - 2 * (c * width + k));
            }
            if constexpr (side == edge::left) {
                const part left = column == first_column ? old.p[c] : last.updated[i].p[c];
                return column >= first_column
                           ? relax_cell(above.p[c], below.p[c], left, right[i].p[c], old.p[c])
                           : part{};
            } else {
                const part right_hand = column == last_column ? old.p[c] : right[i].p[c];
                return column <= last_column
                           ? relax_cell(above.p[c], below.p[c], last.updated[i].p[c], right_hand, old.p[c])
                           : part{};
            }
        }
    });
    corrections[i] = each_part<width>([&](int c) { return correction(old.p[c], updated.p[c]); });
    // The last sweep of the pass goes back to the grid, behind every column
    // that lane 0 still has to read.
    grid.cell[i][pass_pad + lead - 2 * last_lane] = updated.p[last_lane / width][last_lane % width];
    return updated;
}

// The steps are overlapped by half: one round computes the lower rows
// (split_row + 1 .. 9) of step s - 1 and then the upper rows (1 .. split_row)
// of step s. Within a step all rows become ready at once and compete for the
// same units; staggered like this, the processor always has the other half's
// work at hand while one half waits on its chain. Row split_row + 1 of step
// s - 1 needs row split_row of step s - 2, kept as `upper_before`, and row
// split_row of step s needs row split_row + 1 of step s - 1, just computed.
inline constexpr int split_row = 5;

template <int first, int... k>
constexpr auto rows_from(std::integer_sequence<int, k...>)
{
    return std::integer_sequence<int, (first + k)...>{};
}
using upper_rows = decltype(rows_from<first_row>(std::make_integer_sequence<int, split_row>{}));
using lower_rows =
    decltype(rows_from<split_row + 1>(std::make_integer_sequence<int, last_row - split_row>{}));

// Between rounds rows 1..split_row hold step s, the lower rows step s - 1.
template <int width>
struct round_state {
    step_state<width> rows;
    lanes<width> upper_before; // row split_row at step s - 1
};

template <edge lower_side, edge upper_side, int width, int... lower, int... upper>
[[gnu::always_inline]] inline void
relax_round(pass_grid& grid, const pass_top& top, round_state<width>& state, int s, int last_lane,
            step_rows<width>* corrections, std::integer_sequence<int, lower...>,
            std::integer_sequence<int, upper...>)
{
    step_state<width>& rows = state.rows;
    step_rows<width> right;
    step_rows<width> updated;

    // The lower rows at step s - 1, from themselves and the split row at s - 2.
    step_state<width> lower_last = rows;
    lower_last.updated[split_row] = state.upper_before;
    ((right[lower] = right_of<lower>(grid, rows.updated, s - 1)), ...);
    ((updated[lower] =
          relax_row<lower, lower_side>(grid, top, lower_last, right, s - 1, last_lane, corrections[s - 1])),
     ...);

    // The upper rows at step s, from themselves and the row below the split
    // at s - 1, just computed.
    step_rows<width> upper_right;
    ((upper_right[upper] = right_of<upper>(grid, rows.updated, s)), ...);
    upper_right[split_row + 1] = right_of<split_row + 1>(grid, updated, s);
    ((updated[upper] =
          relax_row<upper, upper_side>(grid, top, rows, upper_right, s, last_lane, corrections[s])),
     ...);

    state.upper_before = rows.updated[split_row];
    ((rows.updated[lower] = updated[lower], rows.right[lower] = right[lower]), ...);
    ((rows.updated[upper] = updated[upper], rows.right[upper] = upper_right[upper]), ...);
}

// Every correction of a pass, by step and row, until the pass sums them
// (and the last round's upper half, one step past the pass).
template <int width>
step_rows<width> pass_corrections[pass_steps + 1];

// A pass of `count` sweeps; a full pass has its last lane known at compile
// time.
template <int width, bool full>
[[gnu::always_inline]] inline void run_pass_sweeps(pass_grid& grid, const pass_top& top, int count,
                                                   double* sums)
{
    const int last_lane = full ? pass_lanes - 1 : count - 1;
    const int last_step = last_row + last_column + 2 * last_lane;
    // Before the first clear step lanes meet only the left boundary, after
    // the last only the right one.
    constexpr int first_clear_step = last_row + first_column + 1 + 2 * (pass_lanes - 1);
    constexpr int last_clear_step = first_row + last_column - 1;

    step_rows<width>* const corrections = pass_corrections<width>;

    // Before the first step nothing is updated yet; the old values of the
    // first step are the right-hand operands of the step before it.
    round_state<width> state = {};
    [&]<int... i>(std::integer_sequence<int, i...>)
    {
        ((state.rows.right[i] = right_of<i>(grid, state.rows.updated, pass_first_step - 1)), ...);
    }
    (rows_from<first_row>(std::make_integer_sequence<int, last_row - first_row + 1>{}));

    // Round s computes the lower rows of step s - 1 and the upper rows of
    // step s; the first round's lower half and the last round's upper half
    // fall on steps with every lane outside the grid.
    int s = pass_first_step;
    for (; s < first_clear_step; ++s) {
        relax_round<edge::left, edge::left>(grid, top, state, s, last_lane, corrections, lower_rows{},
                                            upper_rows{});
    }
    relax_round<edge::left, edge::none>(grid, top, state, s++, last_lane, corrections, lower_rows{},
                                        upper_rows{});
    for (; s <= last_clear_step; ++s) {
        relax_round<edge::none, edge::none>(grid, top, state, s, last_lane, corrections, lower_rows{},
                                            upper_rows{});
    }
    relax_round<edge::none, edge::right>(grid, top, state, s++, last_lane, corrections, lower_rows{},
                                         upper_rows{});
    for (; s <= last_step + 1; ++s) {
        relax_round<edge::right, edge::right>(grid, top, state, s, last_lane, corrections, lower_rows{},
                                              upper_rows{});
    }

    lanes<width> sum = {};
    for (int i = first_row; i <= last_row; ++i) {
        for (s = i + first_column; s <= i + last_column + 2 * last_lane; ++s) {
            sum = each_part<width>([&](int c) { return corrections[s][i].p[c] + sum.p[c]; });
        }
    }
    for (int l = 0; l < count; ++l) {
        sums[l] = sum.p[l / width][l % width];
    }
}

template <int width>
[[gnu::always_inline]] inline void run_pass_kernel(pass_grid& grid, const pass_top& top, int count,
                                                   double* sums)
{
    if (count == pass_lanes) {
        run_pass_sweeps<width, true>(grid, top, count, sums);
    } else {
        run_pass_sweeps<width, false>(grid, top, count, sums);
    }
}

} // namespace
} // namespace aquifer2d
