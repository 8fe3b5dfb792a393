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

section make_section(const section_parameters& p)
{
    section s{};
    s.solved_rows = static_cast<int>(solved_rows_of(p));
    s.columns = static_cast<int>(grid_columns_of(p));
    s.dx = spacing_of(p);
    s.dy = s.dx;
    s.kx = p.kx;
    s.ky = p.ky;
    // A face's conductance is its conductivity times its length over the
    // distance between the centres it joins: dy / dx along a row, dx / dy
    // across, both 1 on square cells, so that the fixed problem's faces
    // carry exactly its kx and ky.
    const std::size_t faces = s.face(s.solved_rows + 1, 0);
    s.along_faces.assign(faces, p.kx * (s.dy / s.dx));
    s.across_faces.assign(faces, p.ky * (s.dx / s.dy));
    s.top.assign(static_cast<std::size_t>(s.columns) + 2, 0.0);
    for (int j = first_column; j <= s.columns; ++j) {
        s.top[static_cast<std::size_t>(j)] = prescribed_top_head(p, j, s.dx);
    }
    return s;
}

const section& fixed_section()
{
    static const section fixed = make_section({});
    return fixed;
}

section_grid make_section_grid(const section_parameters& p)
{
    section_grid g{make_section(p), {p.omega, p.tolerance}, {}};
    g.cells.assign(g.face(g.solved_rows + 2, 0), 0.0);
    return g;
}

section_view view_of(section_grid& g)
{
    return {g.solved_rows, g.columns, g.columns + 2, g.cells.data()};
}

// The heads of a grid held const are only read through the view.
section_view view_of(const section_grid& g)
{
    return view_of(const_cast<section_grid&>(g));
}

section_view view_of(head_grid& h)
{
    return {last_row, last_column, grid_columns, &h[0][0]};
}

} // namespace aquifer2d
