/*
 * Writes flow paths and water ages to a sink as blank-separated text with '#' comment lines. The
 * caller sets the order: print_tracking_header first, then either print_paths_columns and one
 * print_path per path, or print_ages, which writes its own column lines. Numbered lines are built
 * in a local buffer and handed over whole, and nothing is kept between calls.
 */
#include "output/path_report.hpp"

#include "output/fields.hpp"
#include "output/text_line.hpp"

#include <cstddef>
#include <initializer_list>
#include <string>

namespace aquifer2d {

namespace {

// One line of numbers in their shortest round-trip digits between single
// blanks.
using line = text_line<64 + 8 * (shortest_field_room + 1)>;

void put_value(sink& out, std::string_view name, double value)
{
    line l;
    put_line(out, (l << "# " << name << " ").number(value) << "\n");
}

void put_count(sink& out, std::string_view name, int value)
{
    line l;
    put_line(out, (l << "# " << name << " ").count(value) << "\n");
}

} // namespace

std::string_view face_name(section_face face)
{
    switch (face) {
    case section_face::top:
        return "top";
    case section_face::left:
        return "left";
    case section_face::right:
        return "right";
    case section_face::base:
        return "base";
    // With no default label here, a compiler that checks switches can report an enumerator added
    // without a case.
    case section_face::none:
        break;
    }
    return "stagnation";
}

void print_tracking_header(sink& out, std::string_view output, const face_flows& f, int refine,
                           double porosity, int particles, double inflow)
{
    // The view is copied into a string because + does not join a literal and a view; the temporary
    // lives until write returns.
    write(out, "# aquifer2d-flow " + std::string(output) + "\n");
    put_count(out, "columns", f.columns);
    put_count(out, "solved_rows", f.rows);
    put_count(out, "refine", refine);
    put_value(out, "dx", f.dx);
    put_value(out, "dy", f.dy);
    put_value(out, "porosity", porosity);
    put_count(out, "particles", particles);
    put_value(out, "inflow", inflow);
}

void print_paths_columns(sink& out)
{
    write(out, "# path x depth time boundary\n");
}

void print_path(sink& out, int path, const std::vector<path_point>& points, section_face end)
{
    for (std::size_t k = 0; k < points.size(); ++k) {
        const path_point& p = points[k];
        line l;
        (l.count(path) << " ").number(p.x) << " ";
        (l.number(p.depth) << " ").number(p.time);
        // Comparing k + 1 avoids size() - 1, which would wrap for an empty path; such a path
        // writes only the blank line.
        if (k + 1 == points.size()) {
            l << " " << face_name(end);
        }
        put_line(out, l << "\n");
    }
    write(out, "\n");
}

void print_ages(sink& out, const face_flows& f, const std::vector<double>& ages,
                const travel_time_distribution& distribution, const std::vector<particle_trip>& trips)
{
    put_count(out, "stagnated", distribution.stagnated);
    put_value(out, "swept_area", distribution.area);
    put_value(out, "mean_travel_time", distribution.mean);
    put_value(out, "porosity_area_over_flow", distribution.identity);
    put_value(out, "median_travel_time", distribution.median);
    put_value(out, "travel_time_10", distribution.quantile_10);
    put_value(out, "travel_time_90", distribution.quantile_90);
    write(out, "# column row x depth age\n");
    // Runs on across rows, so ages must hold rows * columns values, row by row: with 100 columns,
    // row 2 starts at ages[100].
    std::size_t cell = 0;
    for (int i = first_row; i <= f.rows; ++i) {
        for (int j = first_column; j <= f.columns; ++j, ++cell) {
            line l;
            (l.count(j) << " ").count(i) << " ";
            (l.number(f.left_side + (j - 0.5) * f.dx) << " ").number(f.depth(i)) << " ";
            put_line(out, l.number(ages[cell]) << "\n");
        }
        write(out, "\n");
    }
    // The leading line end adds a second blank line to the one closing the last row, which sets
    // the particles apart as a new data block.
    write(out, "\n# particle x depth exit_x exit_depth travel_time boundary\n");
    int particle = 0;
    for (const particle_trip& t : trips) {
        // The particle number, six numbers of up to 24 characters and the face name stay within
        // the line's 64 + 8 * 25 = 264 characters.
        line l;
        (l.count(++particle) << " ").number(t.x) << " ";
        (l.number(t.depth) << " ").number(t.exit_x) << " ";
        (l.number(t.exit_depth) << " ").number(t.time) << " " << face_name(t.exit);
        put_line(out, l << "\n");
    }
}

} // namespace aquifer2d
