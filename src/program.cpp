#include "program.hpp"

#include "flow/grid.hpp"
#include "flow/relaxation.hpp"
#include "flow/sweep_pipeline.hpp"
#include "output/head_table.hpp"
#include "output/progress_log.hpp"

#include <cstdio>

namespace aquifer2d {

void solve(sink& log)
{
    solve(logging_to(log));
}

void solve_literal(sink& log)
{
    solve_literal(logging_to(log));
}

int run(solver solve_grid)
{
    // The streams are used as the platform sets them up: standard error
    // unbuffered, standard output line-buffered on a console and
    // block-buffered otherwise, text mode for the platform's line ends.
    sink out{stdout};
    sink err{stderr};
    init_problem();
    solve_grid(err);
    print_table(out, err, head);
    return finish(out, err, "aquifer2d");
}

} // namespace aquifer2d
