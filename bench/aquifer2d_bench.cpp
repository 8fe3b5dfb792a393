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
#include "pipes.hpp"
#include "processor.hpp"
#include "program.hpp"
#include "support/reset_problem.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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
// the median of the pairs' ratios, and where the variant has an own-stream
// floor, its time as a fraction of the floor's for as many updates, timed
// third in each turn.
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
        state.SetLabel(std::string(variant.name) + ", own-stream floor in " +
                       footprint_names[static_cast<std::size_t>(footprint)] + ", on " +
                       bench::processor_name());
    } else {
        bench::time_by_turns(state, literal, fast);
        state.SetLabel(std::string(variant.name) + " on " + bench::processor_name());
    }
}
// The own-stream floor in the first-level cache first: the one
// pass_against_limit times too.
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

// The clock in each turn of the benchmarks below: a chain of 50,000
// dependent integer additions, one cycle each. Every piece of a turn is
// short (tens of microseconds) and there are many turns: this virtual
// machine's core is taken from it now and then, for longer than a piece, so
// the least time of each piece over the turns is its time on a core it had
// to itself, and the greatest clock the core's. Medians are reported beside.
constexpr long clock_loops = 500;
constexpr int short_turns = 2000;

using turn_clock = std::chrono::steady_clock;

template <class Work>
double nanoseconds_of(Work work)
{
    const auto start = turn_clock::now();
    work();
    return std::chrono::duration<double, std::nano>(turn_clock::now() - start).count();
}

// Cycles a nanosecond, timed now.
double measured_ghz()
{
    return static_cast<double>(clock_loops * bench::clock_additions_per_loop) /
           nanoseconds_of([] { bench::run_clock_chain(clock_loops); });
}

double greatest(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

double least(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

void machine_clock(benchmark::State& state)
{
    std::vector<double> ghz;
    for (auto _ : state) {
        ghz.push_back(measured_ghz());
    }
    state.counters["ghz"] = bench::median(ghz);
    state.counters["best_ghz"] = greatest(ghz);
    state.SetLabel(bench::processor_name());
}
BENCHMARK(machine_clock)->Iterations(short_turns)->Unit(benchmark::kMicrosecond);

// Each instruction's throughput at its width, by turns with the clock:
// instructions a cycle, the median of the turns (per_cycle) and from the
// least time and the greatest clock (best_per_cycle).
void instruction_throughput(benchmark::State& state)
{
    const auto kernels = bench::instruction_kernels();
    if (static_cast<std::size_t>(state.range(0)) >= kernels.size()) {
        state.SkipWithError("this processor has no such kernel");
        return;
    }
    const bench::instruction_kernel& kernel = kernels[static_cast<std::size_t>(state.range(0))];
    constexpr long loops = 1000;
    const double instructions = static_cast<double>(loops * kernel.per_loop);
    std::vector<double> per_cycle, ghz, ns;
    for (auto _ : state) {
        ghz.push_back(measured_ghz());
        ns.push_back(nanoseconds_of([&] { kernel.run(loops); }));
        per_cycle.push_back(instructions / (ns.back() * ghz.back()));
    }
    state.counters["per_cycle"] = bench::median(per_cycle);
    state.counters["best_per_cycle"] = instructions / (least(ns) * greatest(ghz));
    state.counters["best_ghz"] = greatest(ghz);
    state.SetLabel(std::string(kernel.name) + " on " + bench::processor_name());
}
BENCHMARK(instruction_throughput)->DenseRange(0, 29)->Iterations(short_turns)->Unit(benchmark::kMicrosecond);

// Each pass against the limit of its operation mix on this machine, by
// turns of one run of 64 sweeps each: the clock, the pass, its mix on
// independent data for as many updates (pipes.hpp), and its floor of its
// own instruction stream (floor_kernel.hpp, in the first-level cache).
// Cycles an update of each, by the turns' medians (the turn's own clock) and
// by the least times at the greatest clock (best_), and the fractions: the
// limit's time over the pass's (of_limit) and the own-stream floor's over
// the pass's (of_own_stream), the median of the turns' and the best times';
// where the mix has one, its rows chained within (best_rows_chained_cycles).
void pass_against_limit(benchmark::State& state)
{
    const pass_variant& variant = pass_variants()[static_cast<std::size_t>(state.range(0))];
    const bench::operation_mix* mix = bench::operation_mix_of(variant);
    const bench::floor_function floor = bench::floor_of(variant);
    if (mix == nullptr || floor == nullptr) {
        state.SkipWithError("no limit for this variant on this processor");
        return;
    }
    static pass_grid grid;
    static pass_top top;
    double sums[pass_run_sweeps];
    const double updates = pass_run_sweeps * 900.0;
    // A block of the mix is 100 steps of nine rows of the lanes: one sweep
    // a lane.
    const long blocks = pass_run_sweeps / mix->lanes;
    const long floor_steps = bench::floor_steps(variant, pass_run_sweeps);
    std::vector<double> ghz, pass_ns, limit_ns, own_ns, chained_ns, pass_cycles, limit_cycles, own_cycles,
        of_limit, of_own;
    for (auto _ : state) {
        ghz.push_back(measured_ghz());
        pass_ns.push_back(nanoseconds_of([&] {
            variant.run(grid, top, pass_run_sweeps, sums);
            benchmark::DoNotOptimize(sums);
        }));
        limit_ns.push_back(nanoseconds_of([&] { mix->run(blocks); }));
        own_ns.push_back(nanoseconds_of([&] { floor(floor_steps, bench::floor_footprint::first_level); }));
        if (mix->run_rows_chained != nullptr) {
            chained_ns.push_back(nanoseconds_of([&] { mix->run_rows_chained(blocks); }));
        }
        pass_cycles.push_back(pass_ns.back() * ghz.back() / updates);
        limit_cycles.push_back(limit_ns.back() * ghz.back() / updates);
        own_cycles.push_back(own_ns.back() * ghz.back() / updates);
        of_limit.push_back(limit_ns.back() / pass_ns.back());
        of_own.push_back(own_ns.back() / pass_ns.back());
        state.SetIterationTime(pass_ns.back() * 1e-9);
    }
    const double best_ghz = greatest(ghz);
    state.counters["best_ghz"] = best_ghz;
    state.counters["pass_cycles"] = bench::median(pass_cycles);
    state.counters["limit_cycles"] = bench::median(limit_cycles);
    state.counters["own_stream_cycles"] = bench::median(own_cycles);
    state.counters["best_pass_cycles"] = least(pass_ns) * best_ghz / updates;
    state.counters["best_limit_cycles"] = least(limit_ns) * best_ghz / updates;
    state.counters["best_own_stream_cycles"] = least(own_ns) * best_ghz / updates;
    if (!chained_ns.empty()) {
        state.counters["best_rows_chained_cycles"] = least(chained_ns) * best_ghz / updates;
    }
    state.counters["of_limit"] = bench::median(of_limit);
    state.counters["best_of_limit"] = least(limit_ns) / least(pass_ns);
    state.counters["of_own_stream"] = bench::median(of_own);
    state.counters["best_of_own_stream"] = least(own_ns) / least(pass_ns);
    state.SetLabel(std::string(variant.name) + " on " + bench::processor_name());
}
BENCHMARK(pass_against_limit)
    ->DenseRange(0, static_cast<int>(pass_variants().size()) - 1)
    ->Iterations(short_turns)
    ->UseManualTime()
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
