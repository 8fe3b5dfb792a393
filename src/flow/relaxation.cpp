#include "flow/relaxation.hpp"

#include "flow/cell_update.hpp"
#include "flow/grid.hpp"

namespace aquifer2d {

double relax_sweep()
{
    double sum_of_corrections = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        // No flow through the sides: the ghost columns mirror the row's edge
        // cells, copied before any cell of the row moves in this sweep.
        head[i][0] = head[i][first_column];
        head[i][last_column + 1] = head[i][last_column];
        for (int j = first_column; j <= last_column; ++j) {
            head[top_row][j] = top_head[j];
            // No flow through the base. The copy is taken before (9, j) is
            // updated, so row 9 always relaxes against its own previous values
            // and row 10 ends one sweep behind row 9.
            head[bottom_row][j] = head[last_row][j];
            const double old = head[i][j];
            // In place: above and left already hold this sweep's values,
            // below and right still the previous sweep's.
            head[i][j] = relax_cell(head[i - 1][j], head[i + 1][j], head[i][j - 1], head[i][j + 1], old);
            sum_of_corrections = correction(old, head[i][j]) + sum_of_corrections;
        }
    }
    return sum_of_corrections;
}

bool converged(double sum_of_corrections)
{
    return tolerance > sum_of_corrections;
}

void solve_literal(progress follow)
{
    int iteration = 0;
    for (;;) {
        const double sum_of_corrections = relax_sweep();
        ++iteration;
        follow.report(follow.to, iteration, {&sum_of_corrections, 1});
        if (converged(sum_of_corrections)) {
            return;
        }
    }
}

} // namespace aquifer2d
