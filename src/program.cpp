#include "program.hpp"

#include "flow/grid.hpp"
#include "output/head_table.hpp"

#include <cstdio>

namespace aquifer2d {

int run(solver solve_grid)
{
    // The streams are used as the platform sets them up: standard error
    // unbuffered, standard output line-buffered on a console and
    // block-buffered otherwise, text mode for the platform's line ends.
    sink out{stdout};
    sink err{stderr};
    init_problem();
    solve_grid(err);
    print_table(out, err);
    return finish(out, err, "aquifer2d");
}

} // namespace aquifer2d
