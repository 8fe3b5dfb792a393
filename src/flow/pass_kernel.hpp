// A run of the pipelined sweeps, compiled by one translation unit per
// instruction set for its own vectors. docs/pipeline.md explains the layout
// and why it computes exactly what the literal sweep computes; in short:
//
//   lane     one double of a vector; lane l carries every W-th sweep of the
//            run, l, l + W, l + 2W, ..., where W is the vector's lanes.
//   wave     W consecutive sweeps, one per lane: sweep Wn + l is lane l of
//            wave n.
//   step     one vector per row, every lane on its own cell: sweep Wn + l
//            is on cell (i, j) at step i + j + 2l + 100n (step_of).
//   run      up to 64 sweeps, whole waves, or one wave of fewer; lane l
//            leaves column 100 of one sweep and enters column 1 of its next
//            at the following step, so a run only fills and drains once.
//   writer   the last lane of a wave: what it computes is the sweep before
//            for lane 0 of the next wave, and its last sweep is the grid.
//   history  the steps' rows kept for lane 0 to read the writer's values,
//            writer_lag steps after the writer made them.
//   chain    the serial sum of one sweep's corrections in row-major order,
//            added after the steps from what they kept.
//   edges    the steps in which a lane of some row is on column 1 or 100,
//            where it takes its own old value for the ghost beside it.
//
// Every operand of a cell comes from the step before, or the one before
// that, so the rows of one step are independent vectors:
//
//   above  (i-1, j) of lane l      row i-1 of step s-1, same lane
//   left   (i, j-1) of lane l      row i   of step s-1, same lane
//   right  (i, j+1) of lane l-1    row i   of step s-1, one lane over
//   below  (i+1, j) of lane l-1    row i+1 of step s-1, one lane over
//   old    (i, j)   of lane l-1    row i   of step s-2, one lane over
//
// Lanes are two columns apart so that the lane one over, the sweep before,
// has already left the row below when a lane needs it: with lanes one column
// apart, (i+1, j) of lane l-1 would be computed in the same step as (i, j) of
// lane l, not before it. Each lane performs relax_cell on exactly the
// operands the literal sweep gives its cell, and so rounds as it does.
#pragma once

#include "flow/cell_update.hpp"
#include "flow/fused_division.hpp"
#include "flow/grid.hpp"
#include "flow/pass.hpp"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace aquifer2d {

namespace {

// The rows of a step, 0..8, are the grid's rows 1..9: row r of the pass is
// grid row first_row + r.
inline constexpr int pass_rows = last_row - first_row + 1;

// The step at which lane `lane` of wave `wave` is on cell (i, j) of its sweep.
constexpr int step_of(int i, int j, int lane, int wave)
{
    return i + j + 2 * lane + pass_wave_steps * wave;
}

// A row's cells at one step, one per lane, and the mask that chooses lanes
// (all bits set for yes).
template <int lanes>
struct lane_types {
    typedef double vector __attribute__((vector_size(static_cast<std::size_t>(lanes) * sizeof(double))));
    typedef long long mask __attribute__((vector_size(static_cast<std::size_t>(lanes) * sizeof(long long))));
};
template <int lanes>
using lane_vector = typename lane_types<lanes>::vector;
template <int lanes>
using lane_mask = typename lane_types<lanes>::mask;

template <class vector>
inline constexpr int lanes_of = static_cast<int>(sizeof(vector) / sizeof(double));

template <class vector>
[[gnu::always_inline]] inline vector load_vector(const double* from)
{
    vector v;
    __builtin_memcpy(&v, from, sizeof v);
    return v;
}

template <class mask>
[[gnu::always_inline]] inline mask load_mask(const long long* from)
{
    mask m;
    __builtin_memcpy(&m, from, sizeof m);
    return m;
}

// Lane 0 takes `first`, lane k + 1 takes lane k of `v`, which the shuffle
// numbers lanes + k (after the lanes of its first operand).
template <class vector, int... k>
[[gnu::always_inline]] inline vector shift_in_lanes(vector v, double first, std::integer_sequence<int, k...>)
{
    const vector carried = {first};
    return __builtin_shufflevector(carried, v, 0, (lanes_of<vector> + k)...);
}

// The lanes one over: lane l takes lane l-1 of `v`, lane 0 takes `first`.
template <class vector>
[[gnu::always_inline]] inline vector shift_in(vector v, double first)
{
    return shift_in_lanes(v, first, std::make_integer_sequence<int, lanes_of<vector> - 1>{});
}

// Lane l takes `yes` where the mask is set, else `no`: a choice of bits,
// since every mask lane is all ones or all zeros. Written so, it is one
// instruction with AVX-512 (a ternary logic operation) and with AVX2 (a
// blend) and three with SSE2, where a test of the mask would cost a
// comparison first (and with SSE2 an emulated one).
template <class vector, class mask>
[[gnu::always_inline]] inline vector select(mask m, vector yes, vector no)
{
    return (vector)(((mask)yes & m) | ((mask)no & ~m));
}

struct lane_tables {
    long long on_first[last_column + 1][pass_max_lanes]; // the lane on column 1
    long long on_last[last_column + 1][pass_max_lanes];  // the lane on column 100
    // The lanes whose own sweep is on the row t steps after the row's wave
    // began, t = 1..114 (for waves of up to eight).
    long long in_row[pass_wave_steps + 2 * pass_max_lanes][pass_max_lanes];
};

constexpr lane_tables make_lane_tables()
{
    lane_tables t{};
    for (int c = first_column; c <= last_column; ++c) {
        for (int l = 0; l < pass_max_lanes; ++l) {
            t.on_first[c][l] = wrap_column(c - 2 * l) == first_column ? -1 : 0;
            t.on_last[c][l] = wrap_column(c - 2 * l) == last_column ? -1 : 0;
        }
    }
    for (int step = 1; step < pass_wave_steps + 2 * pass_max_lanes; ++step) {
        for (int l = 0; l < pass_max_lanes; ++l) {
            const int column = step - 2 * l;
            t.in_row[step][l] = column >= first_column && column <= last_column ? -1 : 0;
        }
    }
    return t;
}

inline constexpr lane_tables tables = make_lane_tables();

// A wave spends row_steps steps on each row: lane l is on the row's cells
// from 1 + 2l to 100 + 2l steps after lane 0 entered it (114 for eight
// lanes). A run of 64 sweeps has waves_per_run waves; its last step is the
// writer's on cell (9, 100) of the last wave (823 for eight lanes: the steps
// are 2..823, step 1 being the state the run starts from), and what a run
// keeps is indexed by step, 0..run_last_step.
template <int lanes>
inline constexpr int row_steps = pass_wave_steps + 2 * (lanes - 1);
template <int lanes>
inline constexpr int waves_per_run = pass_run_sweeps / lanes;
template <int lanes>
inline constexpr int run_last_step = step_of(last_row, last_column, lanes - 1, waves_per_run<lanes> - 1);

static_assert(run_last_step<8> == 823);

// Lane 0 on column c reads column c + 1 of the sweep before, which the
// writer, 2 (W - 1) columns behind lane 0 and a sweep back, computed
// writer_lag steps before (85 for eight lanes).
template <int lanes>
inline constexpr int writer_lag = pass_wave_steps - 2 * (lanes - 1) - 1;

// The chains of eight waves at a time run side by side: one addition to
// each of the eight sums per row and step, eight independent chains that
// keep the adder busy, and eight sums that stay in registers.
inline constexpr int chains_at_once = 8;

// The shape of a pass follows from its register file. With thirty-two
// vector registers a step's nine rows, their old values and the temporaries
// of a row fit; the old values are carried from step to step in registers,
// and the steps keep only their new values, from which the chains compute
// the corrections (lane 0's old value again from what lane0_read gave, the
// other lanes' from the new values two steps before, one lane over: the
// same two doubles, so the same correction). With sixteen, nine rows of new
// values nearly fill them: the old values go through memory, left there by
// the step before, and the steps keep the differences old - new for the
// chains and their new values in a short history.
template <int vector_registers>
struct register_file {
    static_assert(vector_registers == 16 || vector_registers == 32);
    // The old values in registers, and so the chains' corrections from the
    // kept new values; otherwise both through memory.
    static constexpr bool olds_in_registers = vector_registers == 32;
};

// With sixteen registers, the history of the steps' new values by step,
// which lane 0 reads writer_lag steps later, and which gives the grid the
// writer's last sweep: its 108 steps on cells (1, 1) .. (9, 100). A step's
// rows side by side, so that they share a cache line or two, and each row's
// vector whole, which a step stores without extracting the writer's lane.
inline constexpr int history_steps = 128;
static_assert(history_steps >=
              step_of(last_row, last_column, 0, 0) - step_of(first_row, first_column, 0, 0) + 1);

// What the steps of a run keep by row and step until the run sums its
// chains: their new values (thirty-two registers) or their differences
// old - new (sixteen).
template <int lanes>
lane_vector<lanes> pass_kept[pass_rows][run_last_step<lanes> + 1];

template <int lanes>
lane_vector<lanes> pass_history[history_steps][pass_rows];

// The old values that a step leaves in memory for the next: two slots, one
// read and the other written by each step, swapped after it.
template <int lanes>
lane_vector<lanes> pass_olds[2][pass_rows];

// The chains of the waves of a run, chains_at_once at a time: waves past
// the run's last add what their steps' slots hold and are not stored (the
// slots exist: waves_per_run is a multiple of the chains). Only in a row's
// first and last 2 (W - 1) steps are some lanes on another sweep; in
// between every lane adds.
template <int lanes, class Correction>
[[gnu::always_inline]] inline void sum_corrections(int waves, int sweeps_in_wave, double* sums,
                                                   Correction correction_at)
{
    using vector = lane_vector<lanes>;
    constexpr int chains = std::min(waves_per_run<lanes>, chains_at_once);
    static_assert(waves_per_run<lanes> % chains == 0);
    constexpr int ramp = 2 * (lanes - 1);
    for (int first = 0; first < waves; first += chains) {
        vector sum[static_cast<std::size_t>(chains)] = {};
        const auto add = [&](int r, int t, auto masked) __attribute__((always_inline))
        {
            const lane_mask<lanes> m = load_mask<lane_mask<lanes>>(tables.in_row[t]);
#pragma GCC unroll chains_at_once
            for (int n = 0; n < chains; ++n) {
                const vector c = correction_at(r, step_of(first_row + r, t, 0, first + n));
                if constexpr (masked) {
                    sum[n] = m ? c + sum[n] : sum[n];
                } else {
                    sum[n] = c + sum[n];
                }
            }
        };
        for (int r = 0; r < pass_rows; ++r) {
            for (int t = 1; t <= ramp; ++t) {
                add(r, t, std::true_type{});
            }
            for (int t = ramp + 1; t <= pass_wave_steps; ++t) {
                add(r, t, std::false_type{});
            }
            for (int t = pass_wave_steps + 1; t <= row_steps<lanes>; ++t) {
                add(r, t, std::true_type{});
            }
        }
        for (int n = 0; n < chains && first + n < waves; ++n) {
            for (int l = 0; l < sweeps_in_wave; ++l) {
                sums[lanes * (first + n) + l] = sum[n][l];
            }
        }
    }
}

// What a step hands to the next: each row's new values and, with thirty-two
// registers, each row's old values for the next step (lane l-1 of the same
// cell one step later: the row's shifted vector).
template <int lanes>
struct step_state {
    lane_vector<lanes> updated[pass_rows];
    lane_vector<lanes> olds[pass_rows];
};

// The column of lane 0 in row r while it is on column `lead` in row 0: r
// columns behind, wrapped round from column 1 to 100.
constexpr int row_column(int lead, int r)
{
    const int column = lead - r;
    return column < first_column ? column + last_column : column;
}

// The arithmetic of a row of a step, in the two halves a step interleaves
// across its rows (run_waves): the row's Gauss-Seidel value from its
// operands, then its relaxation and what the step keeps of it. The floor of
// each pass (bench/floor_kernel.hpp) computes its rows with the same
// functions, on operands with no chain from one step to the next, and where
// it stores and loads is its own.
//
// The Gauss-Seidel value of a row whose lane 0 is on `column`; with `edges`,
// where a lane of some row is on column 1 or 100, each lane on a side takes
// its old value for the ghost there.
template <class Divide, class vector>
[[gnu::always_inline]] inline vector row_value(vector above, vector below, vector left, vector right,
                                               vector old, int column, auto edges)
{
    using mask = lane_mask<lanes_of<vector>>;
    if constexpr (edges) {
        left = select(load_mask<mask>(tables.on_first[column]), old, left);
        right = select(load_mask<mask>(tables.on_last[column]), old, right);
    }
    return gauss_seidel_value(above, below, left, right, Divide{});
}

// A row's new values, and what the step keeps of them for the chains: the
// new values themselves with thirty-two registers, the differences old - new
// with sixteen (register_file).
template <class vector>
struct relaxed_row {
    vector updated;
    vector kept;
};

template <int vector_registers, class vector>
[[gnu::always_inline]] inline relaxed_row<vector> relax_row(vector value, vector old)
{
    const vector updated = over_relax(value, old);
    if constexpr (register_file<vector_registers>::olds_in_registers) {
        return {updated, updated};
    } else {
        return {updated, old - updated};
    }
}

// The correction a chain adds for what a step kept: with thirty-two
// registers from the kept new values and the old values the step's shift
// gave (`old`); with sixteen the magnitude of the kept difference, `old`
// unused.
template <int vector_registers, class vector>
[[gnu::always_inline]] inline vector kept_correction(vector kept, vector old)
{
    if constexpr (register_file<vector_registers>::olds_in_registers) {
        return correction(old, kept);
    } else {
        static_cast<void>(old);
        return magnitude(kept);
    }
}

// The run of `waves` waves of `sweeps_in_wave` sweeps: whole waves of the
// lanes, or one wave of fewer, whose writer's values go back to the grid.
template <int lanes, int vector_registers, class Divide>
[[gnu::always_inline]] inline void run_waves(pass_grid& grid, const pass_top& top, int waves,
                                             int sweeps_in_wave, double* sums)
{
    using vector = lane_vector<lanes>;
    using shape = register_file<vector_registers>;
    static_assert(history_steps > writer_lag<lanes>);
    const int writer = sweeps_in_wave - 1;
    const int last_step = step_of(last_row, last_column, writer, waves - 1);

    vector(&kept)[pass_rows][run_last_step<lanes> + 1] = pass_kept<lanes>;
    // The writer's value of row r made at step s.
    const auto writer_value = [&](int r, int s) {
        if constexpr (shape::olds_in_registers) {
            return kept[r][s][writer];
        } else {
            return pass_history<lanes>[s % history_steps][r][writer];
        }
    };
    // Lane 0 of row r at step s is on column wrap(s - 1 - r). In its first
    // sweep it reads the grid one column right of that, wrapping from 100 to
    // 1; after that the value the writer computed writer_lag steps before,
    // on that column of the sweep before.
    const auto grid_read = [&](int r, int column) {
        return grid.cell[first_row + r][column == last_column ? first_column : column + 1];
    };
    const auto lane0_read = [&](int s, int r, int column) {
        return s - (first_row + r) < last_column ? grid_read(r, column)
                                                 : writer_value(r, s - writer_lag<lanes>);
    };
    // The column of lane 0 in row 0, then in row r.
    int lead = last_column; // step 1
    const auto column_of = [&](int r) { return row_column(lead, r); };

    // The slot a step reads its old values from and the one it leaves the
    // next step's in.
    vector* olds_now = pass_olds<lanes>[0];
    vector* olds_next = pass_olds<lanes>[1];
    // Step 2's old values, in registers and in memory alike whatever the
    // shape reads: written only where it reads them, the compiler kept the
    // whole state in memory.
    step_state<lanes> carried = {};
#pragma GCC unroll pass_rows
    for (int r = 0; r < pass_rows; ++r) {
        carried.olds[r] = shift_in(carried.updated[r], grid_read(r, column_of(r)));
        olds_now[r] = carried.olds[r];
    }
    // A step; with `edges`, where a lane of some row is on column 1 or 100;
    // `settled` once lane 0 of every row reads the writer's values (from
    // step 109).
    //
    // The rows go in order, each making the next row's shifted vector (its
    // `below`, the next row's `right`) just before its own sums, so that it
    // is in registers for both rows and no longer. Each row's Gauss-Seidel
    // value is computed one row ahead of its relaxation, so that the
    // processor meets the start of one row's long chain of dependent
    // operations while the end of the row before is still to run; the row
    // above a value's row then still holds the step before's values, its
    // `above`.
    const auto relax_step = [&](int s, step_state<lanes> state, auto edges, auto settled)
        __attribute__((always_inline))
    {
        const auto lane0_of = [&](int r) __attribute__((always_inline))
        {
            if constexpr (settled) {
                return writer_value(r, s - writer_lag<lanes>);
            } else {
                return lane0_read(s, r, column_of(r));
            }
        };
        vector shifted = shift_in(state.updated[0], lane0_of(0));
        vector value[pass_rows];
        vector old_of[pass_rows];
        // The Gauss-Seidel value of row r.
        const auto value_at = [&](int r) __attribute__((always_inline))
        {
            vector old;
            if constexpr (shape::olds_in_registers) {
                old = state.olds[r];
                state.olds[r] = shifted;
                old_of[r] = old;
            } else {
                old = olds_now[r];
                olds_next[r] = shifted;
            }
            const vector above = r == 0 ? load_vector<vector>(top.lane[column_of(0)]) : state.updated[r - 1];
            // Below the last row is its ghost, the row's own old values.
            const vector below = r == pass_rows - 1 ? old : shift_in(state.updated[r + 1], lane0_of(r + 1));
            value[r] = row_value<Divide>(above, below, state.updated[r], shifted, old, column_of(r), edges);
            shifted = below;
        };
        // The relaxation of row r and what the step keeps of it.
        const auto relax_at = [&](int r) __attribute__((always_inline))
        {
            // From memory again where the old values live there: a register
            // kept for them across the next row's value would be one too many.
            vector old;
            if constexpr (shape::olds_in_registers) {
                old = old_of[r];
            } else {
                old = olds_now[r];
            }
            const relaxed_row<vector> row = relax_row<vector_registers>(value[r], old);
            state.updated[r] = row.updated;
            kept[r][s] = row.kept;
            if constexpr (!shape::olds_in_registers) {
                pass_history<lanes>[s % history_steps][r] = row.updated;
            }
        };
        value_at(0);
#pragma GCC unroll pass_rows
        for (int r = 0; r < pass_rows; ++r) {
            if (r + 1 < pass_rows) {
                value_at(r + 1);
            }
            relax_at(r);
        }
        return state;
    };
    // Some lane is on a side while lane 0 of row 0 is on columns 1..23 or
    // 100 (for eight lanes): lane l of row r is 2l + r columns behind it.
    constexpr int last_edge_lead = 2 * (lanes - 1) + pass_rows;
    for (int s = 2; s <= last_step; ++s) {
        lead = lead == last_column ? first_column : lead + 1;
        const bool edges = lead <= last_edge_lead || lead == last_column;
        const bool settled = s - last_row >= last_column;
        if (edges && settled) {
            carried = relax_step(s, carried, std::true_type{}, std::true_type{});
        } else if (settled) {
            carried = relax_step(s, carried, std::false_type{}, std::true_type{});
        } else if (edges) {
            carried = relax_step(s, carried, std::true_type{}, std::false_type{});
        } else {
            carried = relax_step(s, carried, std::false_type{}, std::false_type{});
        }
        std::swap(olds_now, olds_next);
    }
    // The corrections of row r at step s. With thirty-two registers the
    // chains compute them from the old values the step's shift gave: lane 0
    // the value lane0_read gave one step before, the other lanes the new
    // values of the step before that (in a run's first two steps a slot no
    // step of the run wrote, read only by lanes not yet in a sweep, which the
    // chains leave out).
    const auto correction_at = [&](int r, int s) __attribute__((always_inline))
    {
        vector old = {};
        if constexpr (shape::olds_in_registers) {
            old = shift_in(kept[r][s - 2], lane0_read(s - 1, r, wrap_column(s - 1 - (first_row + r))));
        }
        return kept_correction<vector_registers>(kept[r][s], old);
    };
    sum_corrections<lanes>(waves, sweeps_in_wave, sums, correction_at);
    // The writer's last sweep goes back to the grid, after the chains, which
    // may read the grid the run began with.
    for (int r = 0; r < pass_rows; ++r) {
        for (int j = first_column; j <= last_column; ++j) {
            grid.cell[first_row + r][j] = writer_value(r, step_of(first_row + r, j, writer, waves - 1));
        }
    }
}

// Runs `count` sweeps in vectors of `lanes` on a machine with
// `vector_registers` of them: whole waves, or one wave of fewer.
template <int lanes, int vector_registers, class Divide>
[[gnu::always_inline]] inline void run_pass_kernel(pass_grid& grid, const pass_top& top, int count,
                                                   double* sums)
{
    if (count % lanes == 0) {
        run_waves<lanes, vector_registers, Divide>(grid, top, count / lanes, lanes, sums);
    } else {
        run_waves<lanes, vector_registers, Divide>(grid, top, 1, count, sums);
    }
}

} // namespace
} // namespace aquifer2d
