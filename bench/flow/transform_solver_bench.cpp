// The row transform against the sparse factorisation on the same sections,
// by turns: the solve alone in this process, each from a fresh section as a
// run makes it, and whole runs of aquifer2d-flow against the same program
// built without the transforms, which factors every section.
#include "by_turns.hpp"
#include "flow/direct_solver.hpp"
#include "flow/section.hpp"
#include "flow/solution_error.hpp"
#include "flow/transform_solver.hpp"
#include "processor.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace aquifer2d {
namespace {

// The default section refined R times, uniform (layered 0) or with a layer
// ten times as conductive along its rows and a tenth across (layered 1).
section_parameters section_of(const benchmark::State& state)
{
    section_parameters p;
    p.refine = static_cast<int>(state.range(0));
    if (state.range(1) == 1) {
        p.zones = {{-1e300, 1e300, 3.5, 6.5, 10.0, 0.1}};
    }
    return p;
}

// A solve of a fresh section, as a run does it, checked to its rounding.
template <class Solve>
bool solve_fresh(const section_parameters& p, Solve solve)
{
    section_grid g = make_section_grid(p);
    direct_refinement refinement{};
    if (!solve(g, view_of(g), refinement)) {
        return false;
    }
    const double residual = relative_residual(g, view_of(g));
    benchmark::DoNotOptimize(residual);
    return residual < 1e-14;
}

void transform_against_factorisation(benchmark::State& state)
{
    const section_parameters p = section_of(state);
    state.SetLabel(bench::processor_name());
    bench::time_by_turns(
        state,
        [&] {
            return solve_fresh(p, [](const section& s, const section_view& g, direct_refinement& r) {
                return solve_direct(s, g, r);
            });
        },
        [&] { return solve_fresh(p, solve_by_transform); });
}
BENCHMARK(transform_against_factorisation)
    ->ArgsProduct({{5, 11, 21}, {0, 1}})
    ->ArgNames({"refine", "layered"})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Runs `program` with `arguments`, both streams to /dev/null; true if it
// exited with status 0.
bool run(const char* program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    char* const environment[] = {nullptr};
    pid_t child = 0;
    int status = 0;
    const bool ran = posix_spawn(&child, program, &files, nullptr, argv.data(), environment) == 0 &&
                     waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&files);
    return ran;
}

void transform_against_factorisation_process(benchmark::State& state)
{
    std::vector<std::string> arguments{"--solver", "direct", "--refine", std::to_string(state.range(0))};
    if (state.range(1) == 1) {
        arguments.emplace_back("--layer");
        arguments.emplace_back("3.5:6.5:10:0.1");
    }
    state.SetLabel(bench::processor_name());
    bench::time_by_turns(
        state, [&] { return run(AQUIFER2D_FACTORED_FLOW_PROGRAM, arguments); },
        [&] { return run(AQUIFER2D_FLOW_PROGRAM, arguments); });
}
BENCHMARK(transform_against_factorisation_process)
    ->ArgsProduct({{5, 11, 21}, {0, 1}})
    ->ArgNames({"refine", "layered"})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace aquifer2d
