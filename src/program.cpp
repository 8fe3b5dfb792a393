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
    // The log's lines go out up to 8 KiB at a time rather than a group of 64
    // at a time: standard error is unbuffered, so each write is a system
    // call, which costs about as much as copying a few kilobytes into a file.
    // Static, as the grids are, so that the stack stays small.
    static char lines[8192];
    log_block block{&log, lines};
    solve(logging_to(block));
    write_out(block);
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
