#include "flow/section.hpp"

#include <cmath>
#include <numbers>

namespace aquifer2d {

bool is_fixed_problem(const section_parameters& p)
{
    // By value rather than by bits: the one default that is zero, the
    // relief's, makes the same heads at either sign, and the program refuses
    // values that are not finite before a section gets here.
    return p == section_parameters{};
}

std::int64_t grid_columns_of(const section_parameters& p)
{
    return std::int64_t{p.refine} * p.columns;
}

std::int64_t solved_rows_of(const section_parameters& p)
{
    // (rows + 0.5) R - 0.5 = ((2 rows + 1) R - 1) / 2, whole for R odd.
    return ((2 * std::int64_t{p.rows} + 1) * p.refine - 1) / 2;
}

double spacing_of(const section_parameters& p)
{
    return 1.0 / p.refine;
}

double prescribed_top_head(const section_parameters& p, int j, double spacing)
{
    const double from_first = (j - 0.5) * spacing - 0.5;
    return rising_top_head(p, j, spacing) +
           p.relief * std::sin(2.0 * std::numbers::pi * from_first / p.wavelength);
}

section_view view_of(const head_grid& h)
{
    return {{last_row, last_column, kx, ky, dx, dy}, &h[0][0]};
}

section_grid make_section_grid(const section_parameters& p)
{
    section_grid g{};
    g.solved_rows = static_cast<int>(solved_rows_of(p));
    g.columns = static_cast<int>(grid_columns_of(p));
    g.dx = spacing_of(p);
    g.dy = g.dx;
    g.kx = p.kx;
    g.ky = p.ky;
    // As the fixed problem derives them: the spacing squared first, then the
    // conductivity divided by it.
    const double along = p.kx / (g.dx * g.dx);
    const double across = p.ky / (g.dy * g.dy);
    g.weights = {along, across, p.omega, 2.0 * along + 2.0 * across};
    g.tolerance = p.tolerance;
    g.cells.assign(static_cast<std::size_t>(g.solved_rows + 2) * static_cast<std::size_t>(g.columns + 2),
                   0.0);
    g.top.assign(static_cast<std::size_t>(g.columns) + 2, 0.0);
    for (int j = 1; j <= g.columns; ++j) {
        g.top[static_cast<std::size_t>(j)] = prescribed_top_head(p, j, g.dx);
    }
    return g;
}

section_view view_of(const section_grid& g)
{
    return {g, g.cells.data()};
}

} // namespace aquifer2d
