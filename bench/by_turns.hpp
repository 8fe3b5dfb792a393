// A literal and a fast way of doing the same work, timed by turns: each
// iteration runs both once, so that both meet the machine in the same state.
// On a machine shared with other work the speed of throughput-bound code
// drifts by tens of percent within seconds while latency-bound code (the
// literal sweeps) drifts much less, so timings taken one benchmark after
// the other give the ratio of whatever phases they met.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace aquifer2d::bench {

inline double median(std::vector<double> values)
{
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    return values[middle];
}

// A by-turns timing without a floor.
struct no_floor {};

// Reports the medians of both times and of the iterations' ratios, and the
// ratio of the best times (what a core undisturbed by other work gives); the
// iteration time is the pair's. `literal` and `fast` return false on a
// failure, which ends the benchmark with an error. With a `floor`, the
// least time the fast way's operations can take on this machine, each
// iteration runs it third, and the fast way's time is also reported as a
// fraction of it: the median of the iterations' fractions and that of the
// best times.
template <class Literal, class Fast, class Floor = no_floor>
void time_by_turns(benchmark::State& state, Literal literal, Fast fast, Floor floor = {})
{
    using clock = std::chrono::steady_clock;
    constexpr bool with_floor = !std::is_same_v<Floor, no_floor>;
    const auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> literal_ms;
    std::vector<double> fast_ms;
    std::vector<double> floor_ms;
    std::vector<double> ratios;
    std::vector<double> of_floor;
    for (auto _ : state) {
        const auto start = clock::now();
        const bool literal_ran = literal();
        const auto middle = clock::now();
        const bool fast_ran = fast();
        const auto end = clock::now();
        if (!literal_ran || !fast_ran) {
            state.SkipWithError("a program did not run to a successful end");
            return;
        }
        literal_ms.push_back(ms(middle - start));
        fast_ms.push_back(ms(end - middle));
        ratios.push_back(literal_ms.back() / fast_ms.back());
        if constexpr (with_floor) {
            const auto floor_start = clock::now();
            floor();
            floor_ms.push_back(ms(clock::now() - floor_start));
            of_floor.push_back(floor_ms.back() / fast_ms.back());
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    const auto best = [](const std::vector<double>& times) {
        return *std::min_element(times.begin(), times.end());
    };
    state.counters["literal_ms"] = median(literal_ms);
    state.counters["fast_ms"] = median(fast_ms);
    state.counters["times_faster"] = median(ratios);
    state.counters["best_times_faster"] = best(literal_ms) / best(fast_ms);
    if constexpr (with_floor) {
        state.counters["floor_ms"] = median(floor_ms);
        state.counters["of_floor"] = median(of_floor);
        state.counters["best_of_floor"] = best(floor_ms) / best(fast_ms);
    }
}

} // namespace aquifer2d::bench
