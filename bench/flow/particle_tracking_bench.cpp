// The tracking timed on the sections its goals name: 10,000 paths through
// the default section, and the age of every cell of the default section
// refined nine times, each with the time per face crossed.
#include "flow/direct_solver.hpp"
#include "flow/particle_tracking.hpp"
#include "flow/section.hpp"
#include "processor.hpp"

#include <benchmark/benchmark.h>
#include <map>
#include <stdexcept>
#include <vector>

namespace aquifer2d {
namespace {

constexpr double porosity = 0.3;

// The face flows of the default section refined R times, solved exactly
// once: the tracking does not depend on how the heads were found.
const face_flows& flows_of(int refine)
{
    static std::map<int, face_flows> made;
    if (const auto found = made.find(refine); found != made.end()) {
        return found->second;
    }
    section_parameters p;
    p.refine = refine;
    section_grid g = make_section_grid(p);
    direct_refinement refinement{};
    if (!solve_direct(g, view_of(g), refinement)) {
        throw std::runtime_error("the direct solver could not factor the section");
    }
    return made.emplace(refine, compute_face_flows(g, view_of(g))).first->second;
}

// The time per crossing, from the crossings of one iteration.
void count_crossings(benchmark::State& state, long crossings)
{
    state.counters["crossings"] = static_cast<double>(crossings);
    state.counters["per_crossing"] =
        benchmark::Counter(static_cast<double>(crossings) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(bench::processor_name());
}

// The paths as --paths tracks them, every crossing's point kept.
void paths(benchmark::State& state)
{
    const face_flows& flows = flows_of(static_cast<int>(state.range(1)));
    const std::vector<release_point> starts = release_points(flows, static_cast<int>(state.range(0)));
    std::vector<path_point> points;
    long crossings = 0;
    for (auto _ : state) {
        crossings = 0;
        for (const release_point& start : starts) {
            crossings += track_path(flows, porosity, start.at, tracking::forward, &points).crossings;
            benchmark::DoNotOptimize(points.data());
        }
    }
    count_crossings(state, crossings);
}
BENCHMARK(paths)->Args({10000, 1})->Unit(benchmark::kMillisecond);

// The ages as --ages computes them, and the crossings of their paths
// counted apart.
void ages(benchmark::State& state)
{
    const face_flows& flows = flows_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<double> a = cell_ages(flows, porosity);
        benchmark::DoNotOptimize(a.data());
    }
    long crossings = 0;
    for (int i = 1; i <= flows.rows; ++i) {
        for (int j = 1; j <= flows.columns; ++j) {
            crossings += track_path(flows, porosity, {i, j, 0.5, 0.5}, tracking::backward).crossings;
        }
    }
    count_crossings(state, crossings);
}
BENCHMARK(ages)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace aquifer2d
