// Helpers shared by the tests: a stream that can be read back, a grid set
// back to its start-up state, a bounded follower of a solve, and exact
// comparison of doubles.
#pragma once

#include "flow/relaxation.hpp"
#include "output/progress_log.hpp"
#include "output/sink.hpp"
#include "program.hpp"
#include "support/reset_problem.hpp"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace aquifer2d::testing {

// A sink over an anonymous temporary file, so that printing can be checked
// without pipes or the process's own streams.
struct captured_stream {
    sink stream{std::tmpfile()};

    captured_stream() = default;
    captured_stream(const captured_stream&) = delete;
    captured_stream& operator=(const captured_stream&) = delete;
    ~captured_stream() { std::fclose(stream.file); }

    std::string text()
    {
        std::fflush(stream.file);
        std::rewind(stream.file);
        std::string all;
        char block[4096];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, stream.file)) > 0;) {
            all.append(block, n);
        }
        return all;
    }
};

// The grid as the program starts it (shared with the benchmarks).
using support::reset_problem;

// Follows a solve: keeps every sum it reports and the size of each group,
// and, given a log, writes each group there as the programs do. A solve that
// runs past `most_sweeps` is stopped by an exception, which fails the test at
// once instead of filling the log without end.
struct recorded_solve {
    sink* log = nullptr;
    std::size_t most_sweeps = 5000;
    std::vector<double> sums;
    std::vector<std::size_t> groups;
    bool in_order = true; // each group began with the sweep after the last

    progress follow()
    {
        return {[](void* to, int first_sweep, std::span<const double> group) {
                    auto& solve = *static_cast<recorded_solve*>(to);
                    if (solve.sums.size() + group.size() > solve.most_sweeps) {
                        throw std::runtime_error("no convergence: the solve ran past " +
                                                 std::to_string(solve.most_sweeps) + " sweeps");
                    }
                    solve.in_order = solve.in_order && first_sweep == static_cast<int>(solve.sums.size()) + 1;
                    solve.sums.insert(solve.sums.end(), group.begin(), group.end());
                    solve.groups.push_back(group.size());
                    if (solve.log != nullptr) {
                        log_progress(*solve.log, first_sweep, group);
                    }
                },
                this};
    }
};

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline std::uint64_t bits(double x)
{
    return std::bit_cast<std::uint64_t>(x);
}

} // namespace aquifer2d::testing
