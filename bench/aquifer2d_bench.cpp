// The solver, the table and the whole run, timed in one process so that the
// ratios between them are measured on the same machine in the same state.
#include "by_turns.hpp"
#include "flow/grid.hpp"
#include "flow/pass.hpp"
#include "flow/relaxation.hpp"
#include "flow/sweep_pipeline.hpp"
#include "output/head_table.hpp"
#include "program.hpp"
#include "support/support.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace aquifer2d {
namespace {

constexpr int run_sweeps = 4084;

using testing::reset_problem;

struct null_streams {
    sink out{std::fopen("/dev/null", "w")};
    sink err{std::fopen("/dev/null", "w")};
    null_streams()
    {
        std::setvbuf(err.file, nullptr, _IONBF, 0); // as standard error
    }
    null_streams(const null_streams&) = delete;
    null_streams& operator=(const null_streams&) = delete;
    ~null_streams()
    {
        std::fclose(out.file);
        std::fclose(err.file);
    }
};

// The run's sweeps from the start, literally and by a pass variant.
void literal_run()
{
    reset_problem();
    double sum = 0.0;
    for (int k = 0; k < run_sweeps; ++k) {
        sum = relax_sweep();
    }
    benchmark::DoNotOptimize(sum);
}

void pass_run(const pass_variant& variant)
{
    static double sums[run_sweeps];
    reset_problem();
    relax_sweeps(sums, variant);
    benchmark::DoNotOptimize(sums);
}

void literal_sweeps(benchmark::State& state)
{
    for (auto _ : state) {
        literal_run();
    }
    state.SetItemsProcessed(state.iterations() * run_sweeps * 900);
}
BENCHMARK(literal_sweeps)->Unit(benchmark::kMillisecond);

// The same sweeps by each pass variant this processor runs, widest first.
void production_sweeps(benchmark::State& state)
{
    const pass_variant& variant = pass_variants()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        pass_run(variant);
    }
    state.SetItemsProcessed(state.iterations() * run_sweeps * 900);
    state.SetLabel(variant.name);
}
BENCHMARK(production_sweeps)
    ->DenseRange(0, static_cast<int>(pass_variants().size()) - 1)
    ->Unit(benchmark::kMillisecond);

// The literal sweeps and each pass variant solving by turns: the speed-up as
// the median of the pairs' ratios.
void literal_against_pass(benchmark::State& state)
{
    const pass_variant& variant = pass_variants()[static_cast<std::size_t>(state.range(0))];
    bench::time_by_turns(
        state,
        [] {
            literal_run();
            return true;
        },
        [&] {
            pass_run(variant);
            return true;
        });
    state.SetLabel(variant.name);
}
BENCHMARK(literal_against_pass)
    ->DenseRange(0, static_cast<int>(pass_variants().size()) - 1)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One run of 64 sweeps (eight waves) by each variant.
void each_pass_variant(benchmark::State& state)
{
    const pass_variant& variant = pass_variants()[static_cast<std::size_t>(state.range(0))];
    static pass_grid grid;
    static pass_top top;
    double sums[pass_run_sweeps];
    for (auto _ : state) {
        variant.run(grid, top, pass_run_sweeps, sums);
        benchmark::DoNotOptimize(sums);
    }
    state.SetItemsProcessed(state.iterations() * pass_run_sweeps * 900);
    state.SetLabel(variant.name);
}
BENCHMARK(each_pass_variant)
    ->DenseRange(0, static_cast<int>(pass_variants().size()) - 1)
    ->Unit(benchmark::kMicrosecond);

// A whole solve, its progress log written to an unbuffered null device.
void solve_with_log(benchmark::State& state, solver solve_grid)
{
    null_streams streams;
    for (auto _ : state) {
        reset_problem();
        solve_grid(streams.err);
    }
}
BENCHMARK_CAPTURE(solve_with_log, literal, solve_literal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(solve_with_log, production, solve)->Unit(benchmark::kMillisecond);

void table(benchmark::State& state)
{
    null_streams streams;
    reset_problem();
    solve(streams.err);
    for (auto _ : state) {
        print_table(streams.out, streams.err, head);
    }
}
BENCHMARK(table)->Unit(benchmark::kMicrosecond);

void whole_run(benchmark::State& state)
{
    null_streams streams;
    for (auto _ : state) {
        reset_problem();
        solve(streams.err);
        print_table(streams.out, streams.err, head);
        std::fflush(streams.out.file);
    }
}
BENCHMARK(whole_run)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace aquifer2d
