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
#include <vector>

namespace aquifer2d::bench {

inline double median(std::vector<double> values)
{
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    return values[middle];
}

// Reports the medians of both times and of the iterations' ratios, and the
// ratio of the best times (what a core undisturbed by other work gives); the
// iteration time is the pair's. `literal` and `fast` return false on a
// failure, which ends the benchmark with an error.
template <class Literal, class Fast>
void time_by_turns(benchmark::State& state, Literal literal, Fast fast)
{
    using clock = std::chrono::steady_clock;
    const auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> literal_ms;
    std::vector<double> fast_ms;
    std::vector<double> ratios;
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
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["literal_ms"] = median(literal_ms);
    state.counters["fast_ms"] = median(fast_ms);
    state.counters["times_faster"] = median(ratios);
    state.counters["best_times_faster"] = *std::min_element(literal_ms.begin(), literal_ms.end()) /
                                          *std::min_element(fast_ms.begin(), fast_ms.end());
}

} // namespace aquifer2d::bench
