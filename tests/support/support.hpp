// Helpers shared by the tests: a stream that can be read back, a grid set
// back to its start-up state, and exact comparison of doubles.
#pragma once

#include "flow/grid.hpp"
#include "output/sink.hpp"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <sstream>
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

// The grid as the program starts it: all zeros, the top heads computed.
inline void reset_problem()
{
    for (auto& row : head) {
        for (double& cell : row) {
            cell = 0.0;
        }
    }
    init_problem();
}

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
