#include "flow/relaxation.hpp"

#include "flow/cell_update.hpp"
#include "flow/grid.hpp"

#include <climits>
#include <cstddef>

namespace aquifer2d {

namespace {

// The fixed problem's grid as the sweep sees a section: its sizes, weights
// and tolerance constants, so that the loop compiles as if written for it.
struct fixed_grid {
    static constexpr int solved_rows = last_row;
    static constexpr int columns = last_column;
    static constexpr double tolerance = aquifer2d::tolerance;
    static double* row(int i) { return head[i]; }
    static const double* top() { return top_head; }
    static constexpr fixed_weights weights(int, int) { return {}; }
    // What lies beyond the closed sides and base: the edge cell's mirror.
    static double beyond_left(double edge) { return edge; }
    static double beyond_right(double edge) { return edge; }
    static double beyond_base(double edge) { return edge; }
};

// A section's grid: the weights of a cell are the conductances of its four
// faces, summed in pairs so that equal pairs give the fixed problem's sum;
// beyond a side or the base, the mirror of a closed face or the head
// prescribed on it.
struct runtime_grid {
    const section& s;
    const sweep_settings& settings;
    const section_view& h;
    int solved_rows = h.solved_rows;
    int columns = h.columns;
    double tolerance = settings.tolerance;
    double* row(int i) const { return h.row(i); }
    const double* top() const { return s.top.data(); }
    face_weights weights(int i, int j) const
    {
        const double above = s.across(i - 1, j);
        const double below = s.across(i, j);
        const double left = s.along(i, j - 1);
        const double right = s.along(i, j);
        const double source = i == first_row ? s.top_inflow : 0.0;
        return {above, below, left, right, (above + below) + (left + right), settings.omega, source};
    }
    double beyond_left(double edge) const { return s.left.prescribed ? s.left.head : edge; }
    double beyond_right(double edge) const { return s.right.prescribed ? s.right.head : edge; }
    double beyond_base(double edge) const { return s.base.prescribed ? s.base.head : edge; }
};

template <column_order order, class Grid>
double sweep(const Grid& g)
{
    const int n = g.solved_rows;
    const int m = g.columns;
    double* const top_row_cells = g.row(top_row);
    double* const ghost_row = g.row(n + 1);
    const double* const base_row = g.row(n);
    const double* const top = g.top();
    double sum_of_corrections = 0.0;
    for (int i = first_row; i <= n; ++i) {
        double* const above = g.row(i - 1);
        double* const here = g.row(i);
        double* const below = g.row(i + 1);
        // No flow through a closed side: the ghost columns mirror the row's
        // edge cells, copied before any cell of the row moves in this sweep.
        here[0] = g.beyond_left(here[first_column]);
        here[m + 1] = g.beyond_right(here[m]);
        for (int visit = first_column; visit <= m; ++visit) {
            // The cell visited: the visit-th from the left, or from the right.
            const int j = order == column_order::left_to_right ? visit : m + first_column - visit;
            top_row_cells[j] = top[j];
            // No flow through a closed base. The copy is taken before (n, j) is
            // updated, so the last row always relaxes against its own previous
            // values and the ghost row ends one sweep behind it.
            ghost_row[j] = g.beyond_base(base_row[j]);
            const double old = here[j];
            // In place: above and the neighbour visited before already hold
            // this sweep's values, below and the one visited after still the
            // previous sweep's.
            here[j] = relax_cell(above[j], below[j], here[j - 1], here[j + 1], old, g.weights(i, j));
            sum_of_corrections = correction(old, here[j]) + sum_of_corrections;
        }
    }
    return sum_of_corrections;
}

template <class Grid>
sweep_outcome sweep_to_tolerance(const Grid& g, int max_sweeps, progress follow)
{
    for (int iteration = 1;; ++iteration) {
        const double sum_of_corrections = sweep<column_order::left_to_right>(g);
        follow.report(follow.to, iteration, {&sum_of_corrections, 1});
        const bool done = g.tolerance > sum_of_corrections;
        if (done || iteration == max_sweeps) {
            return {iteration, sum_of_corrections, done};
        }
    }
}

} // namespace

double relax_sweep()
{
    return sweep<column_order::left_to_right>(fixed_grid{});
}

double relax_sweep(const section& s, const sweep_settings& settings, const section_view& h)
{
    return sweep<column_order::left_to_right>(runtime_grid{s, settings, h});
}

double relax_sweep(const section& s, const sweep_settings& settings, const section_view& h,
                   column_order order)
{
    if (order == column_order::right_to_left) {
        return sweep<column_order::right_to_left>(runtime_grid{s, settings, h});
    }
    return relax_sweep(s, settings, h);
}

double relax_sweep(section_grid& g)
{
    return relax_sweep(g, g.sweeps, view_of(g));
}

bool converged(double sum_of_corrections)
{
    return tolerance > sum_of_corrections;
}

void solve_literal(progress follow)
{
    sweep_to_tolerance(fixed_grid{}, INT_MAX, follow);
}

sweep_outcome solve_literal(section_grid& g, int max_sweeps, progress follow)
{
    const section_view h = view_of(g);
    return sweep_to_tolerance(runtime_grid{g, g.sweeps, h}, max_sweeps, follow);
}

} // namespace aquifer2d
