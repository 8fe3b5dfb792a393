// A run of the pipelined sweeps: many consecutive sweeps in flight, W at a
// time in the W lanes of a row's vector, that enter and leave the lanes one
// at a time. Included by one translation unit per instruction set, each of
// which compiles the same run for its own vectors and its own W (`wave`):
// eight with AVX-512, four with AVX2, two with the baseline, as many as let
// a row's state stay in registers.
//
// Why this computes exactly what the literal sweep computes. In sweep k, cell
// (i, j) reads (i-1, j) and (i, j-1) of sweep k and (i+1, j), (i, j+1) and
// itself of sweep k-1; nothing else. Lane l carries sweeps l, l + W,
// l + 2W, ... of the run, one after the other: the n-th wave of sweeps,
// sweep Wn + l, has cell (i, j) at step s = i + j + 2l + 100n. So within a
// row a lane moves one column per step, and when it leaves column 100 of one
// sweep it enters column 1 of its next at the following step. Every operand
// of a cell then comes from step s-1 or s-2, so all cells of one step are
// independent of each other, and the run computes them together: step s
// holds, for each row i, one vector of W cells. The operands line up as
//
//   above  (i-1, j) of lane l      row i-1 of step s-1, same lane
//   left   (i, j-1) of lane l      row i   of step s-1, same lane
//   right  (i, j+1) of lane l-1    row i   of step s-1, one lane over
//   below  (i+1, j) of lane l-1    row i+1 of step s-1, one lane over
//   old    (i, j)   of lane l-1    row i   of step s-2, one lane over
//
// Lane l-1 is two columns ahead of lane l, so it has always entered the same
// sweep-wave or the next one in time: the "one lane over" operands are the
// sweep before, as they must be. Lane 0's sweep before is lane W-1's of the
// wave before, 101 - 2W steps behind (85 for eight): in the first wave of a
// run it is the grid, later the value lane W-1 computed that many steps
// before, kept by row and step (and whose last wave goes back to the grid at
// the end). Each lane performs relax_cell on exactly the operands the
// literal sweep gives that cell, so it rounds exactly as the literal sweep
// does.
//
// The boundaries are what the literal sweep's ghost copies make them: the
// ghost left of column 1 and right of column 100 hold the cell's own value
// of the sweep before, and so does the ghost below row 9; above row 1 is the
// prescribed top head. A lane on column 1 or 100 takes `old` for the ghost;
// its neighbour there belongs to another sweep. (Lane 0 reads one column
// right of its own, wrapping from 100 to 1, so that when it enters column 1
// its `old` is the cell's value and not a ghost's.)
//
// At the start of a run lane l waits 2l steps for its first sweep, at the
// end the lanes finish one by one; lanes not yet in a sweep, or past their
// last, compute values that no lane in a sweep ever reads and that neither
// the sums nor the grid receive.
//
// The sum of corrections must be accumulated in the literal row-major order,
// a serial chain for each sweep. The run keeps every correction, by row and
// step, and then sums each wave row by row with one lane per sweep: over the
// 100 + 2(W-1) steps of a row, lane l meets its own sweep's cells left to
// right and adds only those (the others belong to its sweeps before and
// after). The chains of the run's waves, each serial, are added eight side
// by side, one addition per wave in turn, so that they keep the adder busy.
//
// A variant chooses where the corrections are computed (`corrections_in`).
// In the steps: each step keeps its rows' differences old - new for the
// chains, which take their magnitudes, and its rows' new vectors in a short
// history for lane 0 and the grid. In the chains: each step keeps its
// rows' new values, which serve as the history and the grid's last sweep
// too, and the chains subtract each old value as the step's shift made it
// (lane 0 the value lane0_read gave one step before, the other lanes the new
// values of the step before that, one lane over): the same two doubles, so
// the same correction. That makes each step lighter by a subtraction and a
// store a row, and each chain addition heavier by a shift and a subtraction:
// worth it where a vector holds eight sweeps.
//
// A variant also chooses where a step finds its rows' old values
// (`olds_in`): carried in registers, or left in memory by the step before,
// where sixteen registers cannot hold them beside the nine rows' new
// values. Either way a step is an unrolled sequence of its rows in order,
// each row making the next row's shifted operands just before its own sums,
// and each row's Gauss-Seidel value computed before the relaxation of the
// row above it (`each_row`, `relax_step`); its state goes in and out by
// value, so that the compiler keeps the rows in registers, the path from one
// step to the next.
//
// Only in the steps where some lane of some row is on column 1 or 100 does a
// lane need the ghost substituted; the other steps, three in four, run
// without the blends.
#pragma once

#include "flow/cell_update.hpp"
#include "flow/fused_division.hpp"
#include "flow/grid.hpp"
#include "flow/pass.hpp"

#include <cstddef>
#include <utility>

namespace aquifer2d {

namespace {

// The `wave` lanes of a pass as the machine's own vectors of `width`
// doubles. Arithmetic goes part by part; only the shift from lane to lane
// crosses parts.
template <int width, int wave>
struct lanes {
    typedef double part __attribute__((vector_size(static_cast<unsigned>(width) * sizeof(double))));
    static_assert(wave % width == 0);
    static constexpr int parts = wave / width;
    part p[static_cast<unsigned>(parts)];
};

template <int width, int wave, class Apply>
[[gnu::always_inline]] inline lanes<width, wave> each_part(Apply apply)
{
    lanes<width, wave> result;
    for (int c = 0; c < lanes<width, wave>::parts; ++c) {
        result.p[c] = apply(c);
    }
    return result;
}

template <int width, int wave>
[[gnu::always_inline]] inline lanes<width, wave> load(const double* from)
{
    lanes<width, wave> v;
    __builtin_memcpy(&v, from, sizeof v);
    return v;
}

// The lanes one over: lane l takes lane l-1 of `v`, lane 0 takes `first`.
template <int width, int wave>
[[gnu::always_inline]] inline lanes<width, wave> shift_in(const lanes<width, wave>& v, double first)
{
    using part = typename lanes<width, wave>::part;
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
    return each_part<width, wave>([&](int c) {
        return c == 0 ? carry.template operator()<0>(carried, v.p[0])
                      : carry.template operator()<width - 1>(v.p[c - 1], v.p[c]);
    });
}

// Rows 0..10 of one step; rows 0 and 10 are never used, which keeps the
// indices those of the grid.
template <int width, int wave>
struct step_rows {
    lanes<width, wave> row[grid_rows];
};

// Calls row.template operator()<i>() for the rows i = 1..9 in order. Each
// row is its own instance, with constant indices from the start, so that the
// compiler keeps a step's rows in registers as variables of their own (a
// loop it unrolls itself leaves them in an array in memory, and every step
// then waits for its rows to come back from there).
template <class Row>
[[gnu::always_inline]] inline void each_row(Row row)
{
    [&]<int... k>(std::integer_sequence<int, k...>) __attribute__((always_inline))
    {
        (row.template operator()<first_row + k>(), ...);
    }
    (std::make_integer_sequence<int, last_row - first_row + 1>{});
}

// Which lanes a step's blend or sum applies to: all bits set for yes.
template <int width, int wave>
struct lane_mask {
    typedef long long part __attribute__((vector_size(static_cast<unsigned>(width) * sizeof(long long))));
    part p[static_cast<unsigned>(lanes<width, wave>::parts)];
};

template <int width, int wave>
[[gnu::always_inline]] inline lane_mask<width, wave> load_mask(const long long* from)
{
    lane_mask<width, wave> m;
    __builtin_memcpy(&m, from, sizeof m);
    return m;
}

// Lane l takes `yes` where the mask is set, else `no`: a choice of bits,
// since every mask lane is all ones or all zeros. Written so, it is one
// instruction with AVX-512 (a ternary logic operation) and with AVX2 (a
// blend) and three with SSE2, where a test of the mask would cost a
// comparison first (and with SSE2 an emulated one).
template <int width, int wave>
[[gnu::always_inline]] inline lanes<width, wave>
select(const lane_mask<width, wave>& m, const lanes<width, wave>& yes, const lanes<width, wave>& no)
{
    using part = typename lanes<width, wave>::part;
    using bits = typename lane_mask<width, wave>::part;
    return each_part<width, wave>(
        [&](int c) { return (part)(((bits)yes.p[c] & m.p[c]) | ((bits)no.p[c] & ~m.p[c])); });
}

struct lane_tables {
    long long on_first[last_column + 1][pass_lanes]; // the lane on column 1
    long long on_last[last_column + 1][pass_lanes];  // the lane on column 100
    // The lanes whose own sweep is on the row t steps after the row's wave
    // began, t = 1..114 (for waves of up to eight).
    long long in_row[pass_wave_steps + 2 * pass_lanes][pass_lanes];
};

constexpr lane_tables make_lane_tables()
{
    lane_tables t{};
    for (int c = first_column; c <= last_column; ++c) {
        for (int l = 0; l < pass_lanes; ++l) {
            t.on_first[c][l] = wrap_column(c - 2 * l) == first_column ? -1 : 0;
            t.on_last[c][l] = wrap_column(c - 2 * l) == last_column ? -1 : 0;
        }
    }
    for (int step = 1; step < pass_wave_steps + 2 * pass_lanes; ++step) {
        for (int l = 0; l < pass_lanes; ++l) {
            const int column = step - 2 * l;
            t.in_row[step][l] = column >= first_column && column <= last_column ? -1 : 0;
        }
    }
    return t;
}

inline constexpr lane_tables tables = make_lane_tables();

// A wave of `wave` sweeps spends row_steps steps on each row (114 for
// eight); a run of 64 sweeps has waves_per_run waves and takes run_steps steps
// (823 for waves of eight).
template <int wave>
inline constexpr int row_steps = pass_wave_steps + 2 * (wave - 1);
template <int wave>
inline constexpr int waves_per_run = pass_run_sweeps / wave;
template <int wave>
inline constexpr int run_steps = last_row + row_steps<wave> + pass_wave_steps*(waves_per_run<wave> - 1) + 1;

// Where a pass computes each vector's corrections: in its steps, which keep
// their differences for the chains, or in its chains, from the new values
// that the steps keep instead (which then also serve lane 0 and the grid).
enum class corrections_in { steps, chains };

// Where a step finds its rows' old values: carried in registers from the
// step before, or left in memory by the step before. Nine rows of new values
// nearly fill sixteen vector registers; carried besides, the old values
// would push the new ones out to the stack, on the path from one step to the
// next, where a value in memory comes back some 11 cycles later.
enum class olds_in { registers, memory };

// What the steps of a run keep, by row and step, until the run sums its
// chains; a chain reads a row's steps in order.
template <int width, int wave>
lanes<width, wave> pass_kept[last_row - first_row + 1][run_steps<wave>];

// The chains of the waves of a run, eight at a time: for each row and step
// of a wave, one addition to each of the eight waves' sums, so that their
// chains, each serial, run side by side. Waves past the run's last add what
// their steps' slots hold and are not stored. Only in a row's first and last
// 2 (wave - 1) steps are some lanes on another sweep; in between every lane
// adds.
template <int width, int wave, class Entry>
[[gnu::always_inline]] inline void sum_corrections(int waves, int lanes_in_wave, double* sums, Entry entry)
{
    // Eight chains at a time keep their sums in registers.
    constexpr std::size_t chains = waves_per_run<wave> < 8 ? waves_per_run<wave> : 8;
    for (int first = 0; first < waves; first += static_cast<int>(chains)) {
        lanes<width, wave> sum[chains] = {};
        const auto add = [&]<bool masked>(int i, int t) {
            const lane_mask<width, wave> m = load_mask<width, wave>(tables.in_row[t]);
#pragma GCC unroll 16
            for (std::size_t n = 0; n < chains; ++n) {
                const lanes<width, wave> c =
                    entry(i, pass_wave_steps * (first + static_cast<int>(n)) + i + t);
                sum[n] = each_part<width, wave>([&](int p) {
                    if constexpr (masked) {
                        return m.p[p] ? c.p[p] + sum[n].p[p] : sum[n].p[p];
                    } else {
                        return c.p[p] + sum[n].p[p];
                    }
                });
            }
        };
        constexpr int ramp = 2 * (wave - 1);
        for (int i = first_row; i <= last_row; ++i) {
            for (int t = 1; t <= ramp; ++t) {
                add.template operator()<true>(i, t);
            }
            for (int t = ramp + 1; t <= pass_wave_steps; ++t) {
                add.template operator()<false>(i, t);
            }
            for (int t = pass_wave_steps + 1; t <= row_steps<wave>; ++t) {
                add.template operator()<true>(i, t);
            }
        }
        for (std::size_t n = 0; n < chains && first + static_cast<int>(n) < waves; ++n) {
            for (int l = 0; l < lanes_in_wave; ++l) {
                sums[wave * (first + static_cast<int>(n)) + l] = sum[n].p[l / width][l % width];
            }
        }
    }
}

// Where the steps compute the corrections, their rows' new vectors by step,
// for the next wave's lane 0 (the writer's lane) and for the grid at the end:
// lane 0 reads each writer_lag steps (85 for eight lanes) after the writer
// made it, and the writer's last sweep spans at most 108 steps of a row.
inline constexpr int history_steps = 128;
template <int wave>
inline constexpr int writer_lag = pass_wave_steps - 2 * (wave - 1) - 1;

// A step's nine rows side by side, so that they share a cache line or two,
// and each row's vector whole, which a step stores without extracting the
// writer's lane.
template <int width, int wave>
lanes<width, wave> pass_history[history_steps][last_row - first_row + 1];

// The old values that a step leaves in memory for the next: two slots, one
// read and the other written by each step.
template <int width, int wave>
lanes<width, wave> pass_olds[2][last_row - first_row + 1];

// What a step carries to the next: each row's new values, and each row's
// right-hand operands, which are the next step's old values (lane l-1 of the
// same cell, one step later), where those stay in registers.
template <int width, int wave>
struct step_state {
    step_rows<width, wave> updated;
    step_rows<width, wave> right;
};

// The run of `count` sweeps: whole waves of `wave`, or one wave of fewer,
// whose last lane's values go back to the grid.
template <int width, int wave, class Divide, corrections_in where, olds_in olds, bool whole_waves>
[[gnu::always_inline]] inline void run_waves(pass_grid& grid, const pass_top& top, int count, double* sums)
{
    const int waves = whole_waves ? count / wave : 1;
    const int lanes_in_wave = whole_waves ? wave : count;
    const int writer = lanes_in_wave - 1;
    const int last_step = last_row + last_column + 2 * writer + pass_wave_steps * (waves - 1);

    constexpr bool chains_correct = where == corrections_in::chains;
    lanes<width, wave>(&kept)[last_row - first_row + 1][run_steps<wave>] = pass_kept<width, wave>;
    // The writer's value of row i made at step s.
    const auto written = [&](int i, int s) {
        if constexpr (chains_correct) {
            return kept[i - first_row][s].p[writer / width][writer % width];
        } else {
            return pass_history<width, wave>[s % history_steps][i - first_row]
                .p[writer / width][writer % width];
        }
    };
    // Lane 0 of row i at step s is on column wrap(s - i). In its first sweep
    // it reads the grid one column right of that, wrapping from 100 to 1;
    // after that the value the writer computed 85 steps before, on that
    // column of the sweep before.
    const auto grid_read = [&](int i, int column) {
        return grid.cell[i][column == last_column ? first_column : column + 1];
    };
    const auto lane0_read = [&](int s, int i, int column) {
        return s - i < last_column ? grid_read(i, column) : written(i, s - writer_lag<wave>);
    };
    // The column of lane 0 in row 1, then in row i.
    int lead = last_column; // step 1
    const auto row_column = [&](int i) {
        return lead - (i - first_row) < first_column ? lead - (i - first_row) + last_column
                                                     : lead - (i - first_row);
    };

    constexpr bool olds_in_memory = olds == olds_in::memory;
    // The slot a step reads its old values from and the one it leaves the
    // next step's in, swapped after each step.
    lanes<width, wave>* olds_now = pass_olds<width, wave>[0];
    lanes<width, wave>* olds_next = pass_olds<width, wave>[1];
    // Step 2's old values, in registers and in memory alike whatever the
    // shape reads: written only where it reads them, the compiler kept the
    // whole state in memory.
    step_state<width, wave> carried = {};
    each_row([&]<int i>() __attribute__((always_inline)) {
        carried.right.row[i] = shift_in(carried.updated.row[i], grid_read(i, row_column(i)));
        olds_now[i - first_row] = carried.right.row[i];
    });
    // A step; with `edges`, for steps where a lane of some row is on column 1
    // or 100 and takes `old` for the ghost there; `settled` once lane 0 of
    // every row reads the writer's values (from step 109).
    //
    // The rows go in order, each making the next row's shifted operands
    // just before its own sums, so that they are in registers for both rows
    // (as `below` here, as `right` there) and no longer. Each row's
    // Gauss-Seidel value is computed one row ahead of its relaxation, so that
    // the processor meets the start of one row's long chain of dependent
    // operations while the end of the row before is still to run; the row
    // above a value's row then still holds the step before's values, its
    // `above`.
    const auto relax_step = [&]<bool edges, bool settled>(int s, step_state<width, wave> state)
        __attribute__((always_inline))
    {
        const auto lane0_of = [&](int i) {
            return settled ? written(i, s - writer_lag<wave>) : lane0_read(s, i, row_column(i));
        };
        lanes<width, wave> right = shift_in(state.updated.row[first_row], lane0_of(first_row));
        step_rows<width, wave> value;
        step_rows<width, wave> old_of;
        const auto value_of = [&]<int i>() __attribute__((always_inline))
        {
            lanes<width, wave> old;
            if constexpr (olds_in_memory) {
                old = olds_now[i - first_row];
                olds_next[i - first_row] = right;
            } else {
                old = state.right.row[i];
                state.right.row[i] = right;
                old_of.row[i] = old;
            }
            const lanes<width, wave> above = i == first_row
                                                 ? load<width, wave>(top.lane[row_column(first_row)])
                                                 : state.updated.row[i - 1];
            const lanes<width, wave> right_below =
                i == last_row ? old : shift_in(state.updated.row[i + 1], lane0_of(i + 1));
            lanes<width, wave> left = state.updated.row[i];
            lanes<width, wave> side = right;
            if constexpr (edges) {
                const int column = row_column(i);
                left = select(load_mask<width, wave>(tables.on_first[column]), old, left);
                side = select(load_mask<width, wave>(tables.on_last[column]), old, side);
            }
            value.row[i] = each_part<width, wave>([&](int c) {
                return gauss_seidel_value(above.p[c], right_below.p[c], left.p[c], side.p[c], Divide{});
            });
            right = right_below;
        };
        const auto relax_of = [&]<int i>() __attribute__((always_inline))
        {
            // From memory again where the old values live there: a register
            // kept for them across the next row's value would be one too many.
            const lanes<width, wave> old = olds_in_memory ? olds_now[i - first_row] : old_of.row[i];
            const lanes<width, wave> updated =
                each_part<width, wave>([&](int c) { return over_relax(value.row[i].p[c], old.p[c]); });
            state.updated.row[i] = updated;
            if constexpr (chains_correct) {
                kept[i - first_row][s] = updated;
            } else {
                kept[i - first_row][s] =
                    each_part<width, wave>([&](int c) { return old.p[c] - updated.p[c]; });
                pass_history<width, wave>[s % history_steps][i - first_row] = updated;
            }
        };
        value_of.template operator()<first_row>();
        each_row([&]<int i>() __attribute__((always_inline)) {
            if constexpr (i < last_row) {
                value_of.template operator()<i + 1>();
            }
            relax_of.template operator()<i>();
        });
        return state;
    };
    // Some lane is on a side while lane 0 of row 1 is on columns 1..23 or
    // 100: lane l of row i is 2l + i - 1 columns behind it.
    constexpr int last_edge_lead = 2 * (wave - 1) + 1 + last_row - first_row;
    for (int s = 2; s <= last_step; ++s) {
        lead = lead == last_column ? first_column : lead + 1;
        const bool edges = lead <= last_edge_lead || lead == last_column;
        if (s - last_row >= last_column) {
            carried = edges ? relax_step.template operator()<true, true>(s, carried)
                            : relax_step.template operator()<false, true>(s, carried);
        } else {
            carried = edges ? relax_step.template operator()<true, false>(s, carried)
                            : relax_step.template operator()<false, false>(s, carried);
        }
        std::swap(olds_now, olds_next);
    }
    // The corrections of row i at step s. The chains compute them from the
    // old values the step's shift gave: lane 0 the value lane0_read gave one
    // step before, the other lanes the new values of the step before that
    // (in a run's first two steps that is a slot no step of the run wrote,
    // read only by lanes not yet in a sweep, which the chains leave out).
    const auto entry = [&](int i, int s) {
        if constexpr (chains_correct) {
            const lanes<width, wave> old =
                shift_in(kept[i - first_row][s - 2], lane0_read(s - 1, i, wrap_column(s - 1 - i)));
            return each_part<width, wave>(
                [&](int c) { return correction(old.p[c], kept[i - first_row][s].p[c]); });
        } else {
            return each_part<width, wave>([&](int c) { return magnitude(kept[i - first_row][s].p[c]); });
        }
    };
    sum_corrections<width, wave>(waves, lanes_in_wave, sums, entry);
    // The writer's last sweep goes back to the grid, after the chains, which
    // may read the grid the run began with.
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            grid.cell[i][j] = written(i, i + j + 2 * writer + pass_wave_steps * (waves - 1));
        }
    }
}

template <int width, int wave, class Divide, corrections_in where, olds_in olds>
[[gnu::always_inline]] inline void run_pass_kernel(pass_grid& grid, const pass_top& top, int count,
                                                   double* sums)
{
    if (count % wave == 0) {
        run_waves<width, wave, Divide, where, olds, true>(grid, top, count, sums);
    } else {
        run_waves<width, wave, Divide, where, olds, false>(grid, top, count, sums);
    }
}

} // namespace
} // namespace aquifer2d
