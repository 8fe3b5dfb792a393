#include "flow/section.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

namespace aquifer2d {

namespace {

bool same_bits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](double u, double v) { return same_bits(u, v); });
}

bool same_boundary(const boundary& a, const boundary& b)
{
    return a.prescribed == b.prescribed && same_bits(a.head, b.head);
}

// The conductance of the face between two cells of conductivities a and b in
// its direction, per unit of the face's length over the distance between
// their centres: their harmonic mean, written so that it is exactly a where b
// is a (the quotient is then 1) and no sum of the two can overflow.
double harmonic_mean(double a, double b)
{
    return a * (b / (0.5 * a + 0.5 * b));
}

// The measured water table at x, linearly between the points around it;
// `from` is where the search starts, the segment of the column before.
double interpolated_head(const std::vector<table_point>& table, double x, std::size_t& from)
{
    while (from + 2 < table.size() && table[from + 1].x < x) {
        ++from;
    }
    const table_point& a = table[from];
    const table_point& b = table[from + 1];
    return a.head + (b.head - a.head) * ((x - a.x) / (b.x - a.x));
}

} // namespace

bool is_fixed_problem(const section_parameters& p)
{
    // The shape first, so that a section of another size is never made to
    // be compared; then every number the solve and the output read, by its
    // bits.
    const section_parameters fixed{};
    return p.columns == fixed.columns && p.rows == fixed.rows && p.refine == fixed.refine &&
           same_bits(p.omega, fixed.omega) && same_bits(p.tolerance, fixed.tolerance) &&
           same_section(make_section(p), fixed_section());
}

bool same_section(const section& a, const section& b)
{
    return a.solved_rows == b.solved_rows && a.columns == b.columns && same_bits(a.dx, b.dx) &&
           same_bits(a.dy, b.dy) && same_bits(a.left_side, b.left_side) && a.rows_above == b.rows_above &&
           same_bits(a.kx, b.kx) && same_bits(a.ky, b.ky) && a.uniform == b.uniform &&
           same_bits(a.along_faces, b.along_faces) && same_bits(a.across_faces, b.across_faces) &&
           same_bits(a.top, b.top) && a.recharged == b.recharged && same_bits(a.recharge, b.recharge) &&
           same_bits(a.top_inflow, b.top_inflow) && same_bits(a.cell_kx, b.cell_kx) &&
           same_bits(a.cell_kz, b.cell_kz) && same_boundary(a.left, b.left) &&
           same_boundary(a.right, b.right) && same_boundary(a.base, b.base);
}

bool flows_nothing(const section& s)
{
    if (s.recharged && s.recharge != 0.0) {
        return false;
    }
    std::optional<double> level;
    bool level_everywhere = true;
    const auto meets = [&](double prescribed) {
        level_everywhere = level_everywhere && (!level || same_bits(*level, prescribed));
        level = level.value_or(prescribed);
    };
    if (!s.recharged) {
        for (int j = first_column; j <= s.columns; ++j) {
            meets(s.top[static_cast<std::size_t>(j)]);
        }
    }
    for (const boundary* b : {&s.left, &s.right, &s.base}) {
        if (b->prescribed) {
            meets(b->head);
        }
    }
    return level_everywhere;
}

std::int64_t grid_columns_of(const section_parameters& p)
{
    return std::int64_t{p.refine} * p.columns;
}

std::int64_t solved_rows_of(const section_parameters& p)
{
    // (rows + 0.5) R - 0.5 = ((2 rows + 1) R - 1) / 2, whole for R odd.
    if (p.recharge) {
        return std::int64_t{p.rows} * p.refine;
    }
    return ((2 * std::int64_t{p.rows} + 1) * p.refine - 1) / 2;
}

double prescribed_top_head(const section_parameters& p, int j, double width)
{
    if (p.relief == 0.0) {
        // No sine, whose phase could be anything at a wavelength that no
        // relief uses.
        return rising_top_head(p, j, width);
    }
    const double from_first = (j - 0.5) * width - 0.5 * p.dx;
    return rising_top_head(p, j, width) +
           p.relief * std::sin(2.0 * std::numbers::pi * from_first / p.wavelength);
}

section make_section(const section_parameters& p)
{
    section s{};
    s.solved_rows = static_cast<int>(solved_rows_of(p));
    s.columns = static_cast<int>(grid_columns_of(p));
    s.dx = p.dx / p.refine;
    s.dy = p.dz / p.refine;
    s.left_side = 0.5 * p.dx;
    s.rows_above = p.recharge ? (p.refine - 1) / 2 : 0;
    s.kx = p.kx;
    s.ky = p.ky;
    const int n = s.solved_rows;
    const int m = s.columns;

    // Each cell's conductivities, rows 0 .. n: its unrefined parent's from
    // the file, or kx and ky, then every zone that holds its centre.
    const std::size_t faces = s.face(n + 1, 0);
    s.cell_kx.assign(faces, p.kx);
    s.cell_kz.assign(faces, p.ky);
    s.uniform = true;
    for (int i = top_row; i <= n; ++i) {
        const double depth = s.depth(i);
        for (int j = first_column; j <= m; ++j) {
            const std::size_t cell = s.face(i, j);
            if (!p.cell_kx.empty()) {
                // The unrefined cell whose rows and columns hold this one's
                // centre: rows are centred on whole multiples of R.
                const auto parent =
                    static_cast<std::size_t>((2 * (i + s.rows_above) + p.refine) / (2 * p.refine)) *
                        static_cast<std::size_t>(p.columns) +
                    static_cast<std::size_t>((j - 1) / p.refine);
                s.cell_kx[cell] = p.cell_kx[parent];
                s.cell_kz[cell] = p.cell_kz[parent];
            }
            const double x = s.x(j);
            for (const conductivity_zone& z : p.zones) {
                if (z.left <= x && x < z.right && z.top <= depth && depth < z.bottom) {
                    s.cell_kx[cell] = z.kx;
                    s.cell_kz[cell] = z.kz;
                }
            }
        }
    }
    // Uniform where every cell has the first one's conductivities, whatever
    // set them: those are then the section's kx and ky.
    const std::size_t first = s.face(top_row, first_column);
    for (int i = top_row; i <= n && s.uniform; ++i) {
        for (int j = first_column; j <= m && s.uniform; ++j) {
            const std::size_t cell = s.face(i, j);
            s.uniform =
                same_bits(s.cell_kx[cell], s.cell_kx[first]) && same_bits(s.cell_kz[cell], s.cell_kz[first]);
        }
    }
    if (s.uniform) {
        s.kx = s.cell_kx[first];
        s.ky = s.cell_kz[first];
    }

    s.left = {p.left_head.has_value(), p.left_head.value_or(0.0)};
    s.right = {p.right_head.has_value(), p.right_head.value_or(0.0)};
    s.base = {p.base_head.has_value(), p.base_head.value_or(0.0)};
    s.recharged = p.recharge.has_value();
    s.recharge = p.recharge.value_or(0.0);
    s.top_inflow = s.recharge * s.dx;

    // A face's conductance is its conductivity times its length over the
    // distance between the centres it joins: dy / dx along a row, dx / dy
    // across, both 1 on square cells, so that the fixed problem's faces
    // carry exactly its kx and ky. A closed face carries the edge cell's
    // own, to its mirror; a face of prescribed head half the distance.
    const double along = s.dy / s.dx;
    const double across = s.dx / s.dy;
    const auto edge = [](const boundary& b, double k) { return b.prescribed ? 2.0 * k : k; };
    s.along_faces.assign(faces, 0.0);
    s.across_faces.assign(faces, 0.0);
    for (int i = top_row; i <= n; ++i) {
        for (int j = 0; j <= m; ++j) {
            const std::size_t face = s.face(i, j);
            const double k = j == 0   ? edge(s.left, s.cell_kx[face + 1])
                             : j == m ? edge(s.right, s.cell_kx[face])
                                      : harmonic_mean(s.cell_kx[face], s.cell_kx[face + 1]);
            s.along_faces[face] = k * along;
        }
        for (int j = first_column; j <= m; ++j) {
            const std::size_t face = s.face(i, j);
            const double k = i == n ? edge(s.base, s.cell_kz[face])
                             : i == top_row && s.recharged
                                 ? 0.0
                                 : harmonic_mean(s.cell_kz[face], s.cell_kz[s.face(i + 1, j)]);
            s.across_faces[face] = k * across;
        }
    }

    if (s.uniform) {
        // The faces say all: a uniform section keeps no more than before.
        s.cell_kx = std::vector<double>();
        s.cell_kz = std::vector<double>();
    }

    s.top.assign(static_cast<std::size_t>(m) + 2, 0.0);
    std::size_t segment = 0;
    for (int j = first_column; j <= m && !s.recharged; ++j) {
        s.top[static_cast<std::size_t>(j)] = p.water_table.empty()
                                                 ? prescribed_top_head(p, j, s.dx)
                                                 : interpolated_head(p.water_table, s.x(j), segment);
    }
    return s;
}

std::vector<interface_piece> conductivity_interfaces(const section& s)
{
    const auto differ = [&](std::size_t a, std::size_t b) {
        return !same_bits(s.cell_kx[a], s.cell_kx[b]) || !same_bits(s.cell_kz[a], s.cell_kz[b]);
    };
    std::vector<interface_piece> pieces;
    if (s.uniform) {
        return pieces;
    }
    // Down each line between two columns, then along each line between two
    // rows, a piece for every run of faces between cells that differ.
    // A top of recharge is no cell: it has no conductivities to outline.
    const int first = s.recharged ? first_row : top_row;
    for (int j = first_column; j < s.columns; ++j) {
        for (int i = first; i <= s.solved_rows; ++i) {
            int last = i;
            while (last <= s.solved_rows && differ(s.face(last, j), s.face(last, j + 1))) {
                ++last;
            }
            if (last > i) {
                const double x = s.x(j + 0.5);
                // The top row's cells reach no higher than its centres, the top.
                pieces.push_back({x, std::max(0.0, s.depth(i - 0.5)), x, s.depth(last - 0.5)});
                i = last;
            }
        }
    }
    for (int i = first; i < s.solved_rows; ++i) {
        for (int j = first_column; j <= s.columns; ++j) {
            int last = j;
            while (last <= s.columns && differ(s.face(i, last), s.face(i + 1, last))) {
                ++last;
            }
            if (last > j) {
                const double depth = s.depth(i + 0.5);
                pieces.push_back({s.x(j - 0.5), depth, s.x(last - 0.5), depth});
                j = last;
            }
        }
    }
    return pieces;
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
