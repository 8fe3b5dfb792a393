// What the tests and the benchmarks share: the grid set back to its start-up
// state, so that each solve they run or time begins where the program's
// does.
#pragma once

#include "flow/grid.hpp"

namespace aquifer2d::support {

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

} // namespace aquifer2d::support
