// The solver, the table and the whole run, timed in one process so that the
// ratios between them are measured on the same machine in the same state.
#include "by_turns.hpp"
#include "floor.hpp"
#include "flow/grid.hpp"
#include "flow/pass.hpp"
#include "flow/relaxation.hpp"
#include "flow/sweep_pipeline.hpp"
#include "output/head_table.hpp"
#include "output/progress_log.hpp"
#include "processor.hpp"
#include "program.hpp"
#include "support/reset_problem.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace aquifer2d {
namespace {

constexpr int run_sweeps = 4084;

using support::reset_problem;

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
// the median of the pairs' ratios, and where the variant has a floor, its
// time as a fraction of the floor's for as many updates, timed third in each
// turn.
void literal_against_pass(benchmark::State& state)
{
    const pass_variant& variant = pass_variants()[static_cast<std::size_t>(state.range(0))];
    const auto literal = [] {
        literal_run();
        return true;
    };
    const auto fast = [&] {
        pass_run(variant);
        return true;
    };
    const auto footprint = static_cast<bench::floor_footprint>(state.range(1));
    constexpr const char* footprint_names[] = {"pass's memory", "first-level cache", "registers"};
    if (const bench::floor_function floor = bench::floor_of(variant)) {
        const long steps = bench::floor_steps(variant, run_sweeps);
        bench::time_by_turns(state, literal, fast, [&] { floor(steps, footprint); });
        state.SetLabel(std::string(variant.name) + ", floor in " +
                       footprint_names[static_cast<std::size_t>(footprint)] + ", on " +
                       bench::processor_name());
    } else {
        bench::time_by_turns(state, literal, fast);
        state.SetLabel(std::string(variant.name) + " on " + bench::processor_name());
    }
}
// The floor in the first-level cache first: the one the goals are set
// against.
BENCHMARK(literal_against_pass)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(pass_variants().size()) - 1, 1),
                   {static_cast<int>(bench::floor_footprint::first_level),
                    static_cast<int>(bench::floor_footprint::registers),
                    static_cast<int>(bench::floor_footprint::pass)}})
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

// The floor of each variant for as many updates as one run of 64 sweeps,
// in each footprint.
void each_pass_floor(benchmark::State& state, bench::floor_footprint footprint)
{
    const pass_variant& variant = pass_variants()[static_cast<std::size_t>(state.range(0))];
    const bench::floor_function floor = bench::floor_of(variant);
    if (floor == nullptr) {
        state.SkipWithError("no floor for this variant in this build");
        return;
    }
    const long steps = bench::floor_steps(variant, pass_run_sweeps);
    for (auto _ : state) {
        floor(steps, footprint);
    }
    state.SetItemsProcessed(state.iterations() * pass_run_sweeps * 900);
    state.SetLabel(variant.name);
}
BENCHMARK_CAPTURE(each_pass_floor, first_level, bench::floor_footprint::first_level)
    ->DenseRange(0, static_cast<int>(pass_variants().size()) - 1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(each_pass_floor, pass_memory, bench::floor_footprint::pass)
    ->DenseRange(0, static_cast<int>(pass_variants().size()) - 1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(each_pass_floor, registers, bench::floor_footprint::registers)
    ->DenseRange(0, static_cast<int>(pass_variants().size()) - 1)
    ->Unit(benchmark::kMicrosecond);

// A chain of dependent additions, which take a fixed number of cycles each
// (three on Zen 4 and Zen 5): the clock the other figures ran at.
void dependent_additions(benchmark::State& state)
{
    constexpr int additions = 1 << 20;
    double one = 1.0;
    benchmark::DoNotOptimize(one);
    for (auto _ : state) {
        // Strict floating point keeps the additions in order, one chain.
        double sum = 0.0;
        for (int k = 0; k < additions; ++k) {
            sum += one;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * additions);
}
BENCHMARK(dependent_additions)->Unit(benchmark::kMicrosecond);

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

// The whole solve with its progress log written to an unbuffered null device
// (the "literal" turn) against the same sweeps with no log (the "fast"
// turn): the difference of the two medians is what formatting the log and
// its writes cost, beyond what the device takes.
void solve_with_log_against_sweeps(benchmark::State& state)
{
    null_streams streams;
    bench::time_by_turns(
        state,
        [&] {
            reset_problem();
            solve(streams.err);
            return true;
        },
        [] {
            pass_run(pass_variants().front());
            return true;
        });
    state.SetLabel(std::string(pass_variants().front().name) + " on " + bench::processor_name());
}
BENCHMARK(solve_with_log_against_sweeps)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// The progress log of a whole run formatted and handed to a sink that drops
// it: the formatting alone.
void progress_log_formatting(benchmark::State& state)
{
    static double sums[run_sweeps];
    reset_problem();
    relax_sweeps(sums, pass_variants().front());
    sink dropped{nullptr};
    for (auto _ : state) {
        for (int first = 0; first < run_sweeps; first += 64) {
            const int count = run_sweeps - first < 64 ? run_sweeps - first : 64;
            log_progress(dropped, first + 1, {sums + first, static_cast<std::size_t>(count)});
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * run_sweeps);
}
BENCHMARK(progress_log_formatting)->Unit(benchmark::kMicrosecond);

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
