// Whole-process timings: the production and the literal program started as
// the shell would start them, both streams sent to files, until they exit.
#include "by_turns.hpp"
#include "flow/sweep_pipeline.hpp"
#include "processor.hpp"
#include "support/reset_problem.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The streams go to files in a directory of their own, removed after.
struct scratch_directory {
    std::string path;
    scratch_directory()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/aquifer2d_bench.XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    // Whether the directory exists; if not, the benchmark is skipped with why.
    bool made(benchmark::State& state) const
    {
        if (path.empty()) {
            state.SkipWithError("no scratch directory for the program's streams");
        }
        return !path.empty();
    }
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
    ~scratch_directory()
    {
        if (!path.empty()) {
            rmdir(path.c_str());
        }
    }
};

// Starts programs with standard output and standard error opened on two
// files of the scratch directory, named for the launcher, and removes them
// at the end. A program timed by turns with others has files of its own:
// opening a file to write truncates what was in it, which costs the process
// that opens it as much as the writes had cost the one before.
class launcher {
public:
    launcher(const std::string& directory, const std::string& name)
        : out(directory + "/" + name + ".stdout"), err(directory + "/" + name + ".stderr")
    {
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    launcher(const launcher&) = delete;
    launcher& operator=(const launcher&) = delete;
    ~launcher()
    {
        posix_spawn_file_actions_destroy(&files);
        remove_files();
    }

    // Removes the files of the last run, so that the next makes them anew.
    void remove_files()
    {
        unlink(out.c_str());
        unlink(err.c_str());
    }

    // Runs `program` to its end; true if it exited with status 0.
    bool run(const char* program)
    {
        char* const arguments[] = {const_cast<char*>(program), nullptr};
        char* const environment[] = {nullptr};
        pid_t child = 0;
        int status = 0;
        return posix_spawn(&child, program, &files, nullptr, arguments, environment) == 0 &&
               waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    std::string out;
    std::string err;
    posix_spawn_file_actions_t files;
};

void run_process(benchmark::State& state, const char* program)
{
    const scratch_directory scratch;
    if (!scratch.made(state)) {
        return;
    }
    launcher launch(scratch.path, "program");
    for (auto _ : state) {
        if (!launch.run(program)) {
            state.SkipWithError("the program did not run to a successful end");
            break;
        }
    }
}

void production_process(benchmark::State& state)
{
    run_process(state, AQUIFER2D_PROGRAM);
}
BENCHMARK(production_process)->Unit(benchmark::kMillisecond)->UseRealTime();

void literal_process(benchmark::State& state)
{
    run_process(state, AQUIFER2D_LITERAL_PROGRAM);
}
BENCHMARK(literal_process)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both programs by turns: the speed-up as the median of the pairs' ratios.
void literal_against_production_process(benchmark::State& state)
{
    const scratch_directory scratch;
    if (!scratch.made(state)) {
        return;
    }
    launcher literal(scratch.path, "literal");
    launcher production(scratch.path, "production");
    aquifer2d::bench::time_by_turns(
        state, [&] { return literal.run(AQUIFER2D_LITERAL_PROGRAM); },
        [&] { return production.run(AQUIFER2D_PROGRAM); });
}
BENCHMARK(literal_against_production_process)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

// What starting any process costs here, for reference.
void empty_process(benchmark::State& state)
{
    run_process(state, "/bin/true");
}
BENCHMARK(empty_process)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a run costs beyond starting a process and solving: by turns, the
// empty program, aquifer2d, aquifer2d-flow (the same solve, no log) and the
// solve alone in this process (the production sweeps of a whole run, no
// log), and the median of each turn's aquifer2d - empty - solve. With
// argument 0 each program's files are those of its last turn, truncated as
// they are opened, as a shell's redirection does when a command runs again;
// with 1 they are removed before each turn, untimed, and made anew.
void run_beyond_start_and_solve(benchmark::State& state)
{
    const bool fresh_files = state.range(0) == 1;
    const scratch_directory scratch;
    if (!scratch.made(state)) {
        return;
    }
    launcher empty(scratch.path, "empty");
    launcher program(scratch.path, "aquifer2d");
    launcher flow(scratch.path, "flow");
    using clock = std::chrono::steady_clock;
    const auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> empty_ms, program_ms, flow_ms, solve_ms, beyond_ms, flow_beyond_ms;
    static double sums[4084];
    for (auto _ : state) {
        if (fresh_files) {
            empty.remove_files();
            program.remove_files();
            flow.remove_files();
        }
        const auto t0 = clock::now();
        const bool empty_ran = empty.run(AQUIFER2D_EMPTY_PROGRAM);
        const auto t1 = clock::now();
        const bool program_ran = program.run(AQUIFER2D_PROGRAM);
        const auto t2 = clock::now();
        const bool flow_ran = flow.run(AQUIFER2D_FLOW_PROGRAM);
        const auto t3 = clock::now();
        aquifer2d::support::reset_problem();
        aquifer2d::relax_sweeps(sums, aquifer2d::pass_variants().front());
        benchmark::DoNotOptimize(sums);
        const auto t4 = clock::now();
        if (!empty_ran || !program_ran || !flow_ran) {
            state.SkipWithError("a program did not run to a successful end");
            return;
        }
        empty_ms.push_back(ms(t1 - t0));
        program_ms.push_back(ms(t2 - t1));
        flow_ms.push_back(ms(t3 - t2));
        solve_ms.push_back(ms(t4 - t3));
        beyond_ms.push_back(program_ms.back() - empty_ms.back() - solve_ms.back());
        flow_beyond_ms.push_back(flow_ms.back() - empty_ms.back() - solve_ms.back());
        state.SetIterationTime(std::chrono::duration<double>(t4 - t0).count());
    }
    using aquifer2d::bench::median;
    state.counters["empty_ms"] = median(empty_ms);
    state.counters["aquifer2d_ms"] = median(program_ms);
    state.counters["flow_ms"] = median(flow_ms);
    state.counters["solve_ms"] = median(solve_ms);
    state.counters["beyond_ms"] = median(beyond_ms);
    state.counters["flow_beyond_ms"] = median(flow_beyond_ms);
    state.SetLabel(std::string(fresh_files ? "new files" : "files truncated") + " on " +
                   aquifer2d::bench::processor_name());
}
BENCHMARK(run_beyond_start_and_solve)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What making memory costs a process, by way of the solver's kept vectors:
// `state.range(0)` bytes of new anonymous memory by turns, each page
// written once as the pass's first run writes them, (a) as the first writes
// fault them in one by one, (b) made present by the mapping itself
// (MAP_POPULATE) and (c) by one madvise call (MADV_POPULATE_WRITE, Linux
// 5.14), then written; and (d) the mapping alone. Medians of the turns, the
// mapping released untimed after each.
void making_memory(benchmark::State& state)
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    const auto bytes = static_cast<std::size_t>(state.range(0));
    using clock = std::chrono::steady_clock;
    const auto us = [](clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    std::vector<double> faulted, populated, advised, mapped;
    const auto timed = [&](std::vector<double>& into, int flags, bool advise, bool write) {
        const auto start = clock::now();
        void* memory =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
        if (memory == MAP_FAILED) {
            return false;
        }
        if (advise && madvise(memory, bytes, MADV_POPULATE_WRITE) != 0) {
            munmap(memory, bytes);
            return false;
        }
        if (write) {
            auto* page = static_cast<volatile char*>(memory);
            for (std::size_t at = 0; at < bytes; at += 4096) {
                page[at] = 1;
            }
        }
        into.push_back(us(clock::now() - start));
        munmap(memory, bytes);
        return true;
    };
    for (auto _ : state) {
        if (!timed(faulted, 0, false, true) || !timed(populated, MAP_POPULATE, false, true) ||
            !timed(advised, 0, true, true) || !timed(mapped, 0, false, false)) {
            state.SkipWithError("the memory could not be made");
            return;
        }
    }
    using aquifer2d::bench::median;
    state.counters["faulted_us"] = median(faulted);
    state.counters["populated_us"] = median(populated);
    state.counters["advised_us"] = median(advised);
    state.counters["mapped_us"] = median(mapped);
    state.SetLabel(std::to_string(bytes) + " bytes on " + aquifer2d::bench::processor_name());
}
// The AVX-512 pass's kept vectors of a run (9 rows, 824 steps, 64 bytes),
// a half and a quarter of them.
BENCHMARK(making_memory)->Arg(474624)->Arg(474624 / 2)->Arg(474624 / 4)->Iterations(2000)->UseRealTime();

} // namespace
