#include "flow/sweep_pipeline.hpp"

#include "flow/grid.hpp"
#include "flow/pass.hpp"
#include "flow/relaxation.hpp"

#include <algorithm>
#include <climits>

namespace aquifer2d {

namespace {

// Sweeps per group: the sums are reported a group at a time, and a stop
// found inside a group is replayed from the group's checkpoint.
constexpr int group_sweeps = 64;

// The pass's working storage, static as the head grid is: some 24 KiB, as
// much as the whole stack the programs are tested to run within.
pass_grid grid;
pass_grid checkpoint;
pass_top top;

void load_problem()
{
    for (int c = first_column; c <= last_column; ++c) {
        for (int l = 0; l < pass_max_lanes; ++l) {
            top.lane[c][l] = top_head[wrap_column(c - 2 * l)];
        }
    }
    grid = {};
    for (int i = first_row; i <= last_row; ++i) {
        std::copy(&head[i][first_column], &head[i][last_column + 1], &grid.cell[i][first_column]);
    }
}

void store_grid()
{
    for (int i = first_row; i <= last_row; ++i) {
        std::copy(&grid.cell[i][first_column], &grid.cell[i][last_column + 1], &head[i][first_column]);
    }
}

const pass_variant& widest_pass()
{
    return pass_variants().front();
}

// Runs of whole waves of the variant's lanes, then the rest in a run of its
// own.
void run_sweeps(int count, double* sums, const pass_variant& pass)
{
    for (; count >= pass.lanes;) {
        const int run = std::min(count - count % pass.lanes, pass_run_sweeps);
        pass.run(grid, top, run, sums);
        count -= run;
        sums += run;
    }
    if (count > 0) {
        pass.run(grid, top, count, sums);
    }
}

// The last sweep of a run is the literal one: it sets the top row, the ghost
// columns and the ghost row under the base exactly as the literal run leaves
// them, from interior heads that are already exact.
double finish_with_literal_sweep()
{
    store_grid();
    return relax_sweep();
}

// `count` sweeps (one at least), ending with the literal one.
void run_sweeps_to_the_end(int count, double* sums, const pass_variant& pass)
{
    run_sweeps(count - 1, sums, pass);
    sums[count - 1] = finish_with_literal_sweep();
}

} // namespace

void relax_sweeps(std::span<double> sums, const pass_variant& pass)
{
    if (sums.empty()) {
        return;
    }
    load_problem();
    run_sweeps_to_the_end(static_cast<int>(sums.size()), sums.data(), pass);
}

sweep_outcome solve(progress follow, int max_sweeps)
{
    load_problem();
    const pass_variant& pass = widest_pass();
    double sums[group_sweeps];
    for (int done = 0;; done += group_sweeps) {
        checkpoint = grid;
        // The last group stops at the limit: the sweeps beyond it are never
        // run, so their sums cannot be taken for a stop. Its last sweep, the
        // run's last unless a stop comes first, is the literal one, so that
        // a run cut short leaves the whole grid as the literal run does.
        const bool last = max_sweeps - done <= group_sweeps;
        const int group = last ? max_sweeps - done : group_sweeps;
        if (last) {
            run_sweeps_to_the_end(group, sums, pass);
        } else {
            run_sweeps(group, sums, pass);
        }
        const int stop = static_cast<int>(std::find_if(sums, sums + group, converged) - sums);
        if (stop < group) {
            grid = checkpoint;
            run_sweeps_to_the_end(stop + 1, sums, pass);
            follow.report(follow.to, done + 1, {sums, static_cast<std::size_t>(stop + 1)});
            return {done + stop + 1, sums[stop], true};
        }
        follow.report(follow.to, done + 1, {sums, static_cast<std::size_t>(group)});
        if (last) {
            return {max_sweeps, sums[group - 1], false};
        }
    }
}

} // namespace aquifer2d
