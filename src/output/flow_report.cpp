#include "output/flow_report.hpp"

#include "output/fields.hpp"
#include "output/text_line.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

namespace aquifer2d {

namespace {

// Flows with nine decimals: the imbalance of this run is a few millionths of
// a flow of order one, and has to be readable next to it. A section's flows
// may be of any size, in the user's units: they take decimals enough for
// nine significant digits of the largest, down to the least double.
constexpr int flow_decimals = 9;
constexpr int flow_width = 16;
constexpr int most_flow_decimals = 332; // for the least double, 4.9e-324

struct flow_format {
    int decimals = flow_decimals;
    int width = flow_width; // the point, the decimals and six places before them
};

flow_format format_for(const water_budget& budget)
{
    double largest = std::max(budget.inflow, budget.outflow);
    for (double flow : budget.top) {
        largest = std::max(largest, std::fabs(flow));
    }
    if (!(largest > 0.0) || largest >= 1.0) {
        return {};
    }
    const int decimals = std::min(
        most_flow_decimals, std::max(flow_decimals, 8 - static_cast<int>(std::floor(std::log10(largest)))));
    return {decimals, decimals + flow_width - flow_decimals};
}

// One line of text, built in place and written in one call: room for its
// words and for a flow of any size, a section of the user's own can make
// flows with hundreds of digits before the point, or hundreds of decimals;
// never both, as only flows below 1 take more than nine decimals.
constexpr int flow_room =
    std::max(fixed_field_room(flow_decimals, flow_width), most_flow_decimals + flow_width - flow_decimals);
using line = text_line<256 + flow_room>;

// A number printed in fixed notation as zero loses its sign: "-0.000000000"
// for a tiny negative imbalance says less than "0.000000000" and looks like
// a fault.
char* without_sign_of_zero(char* begin, char* end)
{
    char* const minus = std::find(begin, end, '-');
    if (minus != end && std::all_of(minus + 1, end, [](char c) { return c == '0' || c == '.'; })) {
        *minus = ' ';
    }
    return end;
}

// A flow in fixed notation with any count of decimals, right-aligned.
char* put_flow(char* at, double flow, flow_format f)
{
    if (f.decimals <= flow_decimals) {
        return without_sign_of_zero(at, put_fixed(at, flow, f.decimals, f.width));
    }
    char digits[fixed_field_room(most_flow_decimals, 0)];
    const auto printed =
        std::to_chars(digits, digits + sizeof digits, flow, std::chars_format::fixed, f.decimals).ptr;
    const auto length = static_cast<int>(printed - digits);
    for (int k = length; k < f.width; ++k) {
        *at++ = ' ';
    }
    return without_sign_of_zero(at, std::copy(digits, printed, at));
}

// A row of the budget: its name left-aligned in 24 characters, the flow
// right-aligned after it, and a remark.
void put_flow_row(sink& out, std::string_view name, double flow, std::string_view remark = {},
                  flow_format f = {})
{
    line l;
    l << name;
    for (auto length = static_cast<int>(name.size()); length < 24; ++length) {
        l << " ";
    }
    l.end = put_flow(l.end, flow, f);
    if (!remark.empty()) {
        l << "   " << remark;
    }
    put_line(out, l << "\n");
}

// A number to two significant digits in scientific notation.
void put_scientific(line& l, double value)
{
    const auto [end, error] =
        std::to_chars(l.end, l.text + line::room, value, std::chars_format::scientific, 1);
    l.end = error == std::errc{} ? end : l.end;
}

// The same for a bound, rounded up so that what is printed still bounds:
// where the nearest two digits are below the value, the next two above.
void put_bound(line& l, double value)
{
    char text[32];
    const auto printed = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 1);
    double back = 0.0;
    std::from_chars(text, printed.ptr, back);
    if (back < value) {
        int exponent = 0;
        const char* const e = std::find(text, printed.ptr, 'e');
        std::from_chars(e + (e[1] == '+' ? 2 : 1), printed.ptr, exponent);
        value = back + std::pow(10.0, exponent - 1);
    }
    put_scientific(l, value);
}

// How a boundary is: a closed face, or the head prescribed on it.
std::string_view boundary_remark(line& remark, const boundary& b, std::string_view closed)
{
    if (b.prescribed) {
        remark << "head ";
        remark.end = put_shortest(remark.end, b.head);
    } else {
        remark << closed;
    }
    return {remark.text, static_cast<std::size_t>(remark.end - remark.text)};
}

void print_top_flows(sink& out, const water_budget& budget, flow_format f = {})
{
    for (std::size_t j = first_column; j < budget.top.size(); ++j) {
        line l;
        l.end = put_int(l.end, static_cast<int>(j), 6);
        // A blank of its own, so that a flow of any width stays apart from
        // its column.
        l << " ";
        l.end = put_flow(l.end, budget.top[j], {f.decimals, f.width - 1});
        put_line(out, l << "\n");
    }
}

void print_imbalance(sink& out, const water_budget& budget, flow_format f = {})
{
    put_flow_row(out, "IN - OUT", budget.imbalance, {}, f);
    line l;
    l << "percent discrepancy     ";
    l.end = without_sign_of_zero(l.end, put_fixed(l.end, budget.percent_discrepancy, 6, f.width - 3));
    put_line(out, l << " %\n");
}

// aquifer2d's own section, as it has always been printed.
void print_fixed_balance(sink& out, const water_budget& budget)
{
    line units;
    units << "(dimensionless: heads and lengths in one unit, flows per unit width of\n"
             "section and unit time for ky = ";
    units.end = put_shortest(units.end, budget.ky);
    units << "; kx = ";
    units.end = put_shortest(units.end, budget.kx / budget.ky);
    units << " ky)\n";
    write(out, "Water budget of the section, from the converged heads at full precision\n");
    put_line(out, units);
    line face;
    face << "\nFlow through the top face, depth ";
    face.end = put_shortest(face.end, 0.5 * budget.dy);
    face << ", by column (positive downward, into\nthe aquifer)\ncolumn            flow\n";
    put_line(out, face);
    print_top_flows(out, budget);

    const double sides_in = budget.left.in + budget.right.in;
    const double sides_out = budget.left.out + budget.right.out;
    write(out, "\nIN\n");
    put_flow_row(out, "  top (recharge)", budget.recharge);
    put_flow_row(out, "  sides", sides_in, "no-flow faces, zero by construction");
    put_flow_row(out, "  base", budget.base.in, "no-flow face, zero by construction");
    put_flow_row(out, "  total in", budget.inflow);
    write(out, "OUT\n");
    put_flow_row(out, "  top (discharge)", budget.discharge);
    put_flow_row(out, "  sides", sides_out);
    put_flow_row(out, "  base", budget.base.out);
    put_flow_row(out, "  total out", budget.outflow);
    print_imbalance(out, budget);
}

// Any other section: its units, the face through which its top is
// measured, and each boundary's inflow and outflow.
void print_balance(sink& out, const section& s, const water_budget& budget)
{
    write(out, "Water budget of the section, from the converged heads at full precision\n"
               "(lengths and heads in one unit, that of --dx and --dz; conductivities in\n"
               "that unit per unit of time; flows per unit width of section, in the unit\n"
               "squared per unit of time)\n");
    line face;
    face << "\nFlow through the top face, depth ";
    face.end = put_shortest(face.end, budget.top_face_depth);
    if (s.recharged) {
        face << ", by column (positive downward, into\nthe aquifer): the recharge of ";
        face.end = put_shortest(face.end, s.recharge);
        face << " per unit length\n";
    } else {
        face << ", by column (positive downward, into\nthe aquifer): half a cell under the prescribed heads, "
                "so that it misses\n"
                "what circulates between them and the face, less the finer the grid\n";
    }
    put_line(out, face << "column            flow\n");
    const flow_format f = format_for(budget);
    print_top_flows(out, budget, f);

    const auto put_boundary = [&](std::string_view name, double flow, const boundary& b) {
        line remark;
        put_flow_row(out, name, flow, boundary_remark(remark, b, "closed face, zero by construction"), f);
    };
    for (const bool in : {true, false}) {
        const auto way = [&](const water_budget::boundary_flow& b) { return in ? b.in : b.out; };
        write(out, in ? "\nIN\n" : "OUT\n");
        put_flow_row(out, in ? "  top (recharge)" : "  top (discharge)",
                     in ? budget.recharge : budget.discharge, {}, f);
        put_boundary("  left side", way(budget.left), s.left);
        put_boundary("  right side", way(budget.right), s.right);
        put_boundary("  base", way(budget.base), s.base);
        put_flow_row(out, in ? "  total in" : "  total out", in ? budget.inflow : budget.outflow, {}, f);
    }
    print_imbalance(out, budget, f);
}

void print_hinges(sink& out, const water_budget& budget)
{
    const auto x = [&](double column) { return budget.left_side + (column - 0.5) * budget.dx; };
    auto stretch = budget.hinge_stretches.begin();
    const auto put_stretch = [&] {
        // Two positions, each of any size.
        text_line<256 + 2 * fixed_field_room(6, 0)> l;
        l << "hinge line              somewhere in x = ";
        l.end = put_fixed(l.end, x(stretch->first - 0.5), 6, 0);
        l << " to ";
        l.end = put_fixed(l.end, x(stretch->last + 0.5), 6, 0);
        l << (stretch->first == stretch->last ? ",\n                        column "
                                              : ",\n                        columns ");
        l.end = put_int(l.end, stretch->first, 0);
        if (stretch->last > stretch->first) {
            l << " to ";
            l.end = put_int(l.end, stretch->last, 0);
        }
        l << ": no flow above the solution's error\n";
        put_line(out, l);
        ++stretch;
    };
    for (double hinge : budget.hinges) {
        for (; stretch != budget.hinge_stretches.end() && stretch->first < hinge; put_stretch()) {
        }
        const auto left = static_cast<int>(std::floor(hinge));
        line at;
        at << "hinge line              x = ";
        at.end = put_fixed(at.end, x(hinge), 6, 0);
        at << ", between columns ";
        at.end = put_int(at.end, left, 0);
        at << " and ";
        at.end = put_int(at.end, left + 1, 0);
        put_line(out, at << "\n");
    }
    for (; stretch != budget.hinge_stretches.end(); put_stretch()) {
    }
    if (budget.flux_top) {
        write(out, "hinge line              none: the top's flow is posed, the recharge\n");
    } else if (budget.measurable_columns == 0) {
        write(out, "hinge line              none: no column's flow is above the solution's error\n");
    } else if (budget.hinges.empty() && budget.hinge_stretches.empty()) {
        write(out, "hinge line              none: the top flow keeps one sign\n");
    }
}

std::string_view transform_name(solve_method method)
{
    switch (method) {
    case solve_method::sine_transform:
        return "sine";
    case solve_method::quarter_wave_cosine_transform:
        return "quarter-wave cosine";
    case solve_method::quarter_wave_sine_transform:
        return "quarter-wave sine";
    default:
        return "cosine";
    }
}

} // namespace

void print_budget(sink& out, const water_budget& budget)
{
    print_fixed_balance(out, budget);
    print_hinges(out, budget);
}

void print_budget(sink& out, const section& s, const water_budget& budget, const solve_summary& summary)
{
    print_balance(out, s, budget);
    line solved;
    if (summary.method == solve_method::sweeps) {
        solved << "solved by               ";
        solved.end = put_int(solved.end, summary.sweeps, 0);
        solved << (summary.sweeps == 1 ? " sweep" : " sweeps");
        if (summary.at_rounding) {
            solved << ", to the rounding of the heads\n";
        } else {
            solved << ", the last contracting by ";
            solved.end = put_fixed(solved.end, summary.contraction, 6, 0);
            solved << "\n";
        }
    } else {
        solved << "solved by               ";
        if (summary.method == solve_method::cholesky) {
            solved << "sparse Cholesky factorisation, refined ";
        } else {
            // Two lines, as the longest kind's one would pass 80 columns.
            solved << transform_name(summary.method)
                   << " transform along the rows,\n                        a tridiagonal solve per mode, "
                      "refined ";
        }
        solved.end = put_int(solved.end, summary.refinements, 0);
        solved << (summary.refinements == 1 ? " time\n" : " times\n");
    }
    put_line(out, solved);
    line residual;
    residual << "residual                ";
    put_scientific(residual, summary.relative_residual);
    residual << " of the equations' weighted heads\n";
    put_line(out, residual);
    line error;
    error << "flow error              at most ";
    put_bound(error, summary.flow_error);
    if (summary.flow > 0.0) {
        error << ", ";
        put_bound(error, 100.0 * summary.flow_error / summary.flow);
        error << " % of the flow";
    }
    put_line(out, error << "\n");
    print_hinges(out, budget);
}

void print_field(sink& out, const flow_field& field, const water_budget& budget, int refine)
{
    const auto put_values = [&](std::string_view name, std::initializer_list<double> values) {
        line l;
        l << "# " << name;
        for (double value : values) {
            l << " ";
            l.end = put_shortest(l.end, value);
        }
        put_line(out, l << "\n");
    };
    const auto put_count = [&](std::string_view name, int count) {
        line l;
        l << "# " << name << " ";
        l.end = put_int(l.end, count, 0);
        put_line(out, l << "\n");
    };
    write(out, "# aquifer2d-flow --field\n");
    put_count("columns", field.columns);
    put_count("solved_rows", field.solved_rows);
    put_count("refine", refine);
    put_values("dx", {field.dx});
    put_values("dy", {field.dy});
    put_values("kx", {field.kx});
    put_values("ky", {field.ky});
    // What only some sections have, each line where it applies.
    const auto put_boundary = [&](std::string_view name, const boundary& b) {
        if (b.prescribed) {
            put_values(name, {b.head});
        }
    };
    put_boundary("left_head", field.left);
    put_boundary("right_head", field.right);
    put_boundary("base_head", field.base);
    if (field.recharged) {
        put_values("top_recharge", {field.recharge});
    }
    if (!field.interfaces.empty()) {
        put_count("interfaces", static_cast<int>(field.interfaces.size()));
    }
    put_values("recharge", {budget.recharge});
    put_values("discharge", {budget.discharge});
    write(out, budget.leftmost_sign > 0   ? "# leftmost_top_flow recharge\n"
               : budget.leftmost_sign < 0 ? "# leftmost_top_flow discharge\n"
                                          : "# leftmost_top_flow none\n");
    for (double hinge : budget.hinges) {
        put_values("hinge", {field.x(hinge)});
    }
    for (const water_budget::stretch& s : budget.hinge_stretches) {
        put_values("hinge_stretch", {field.x(s.first - 0.5), field.x(s.last + 0.5)});
    }
    write(out, "# column row x depth head flux_x flux_z stream_function\n");

    const auto put_point = [&](double column, double row, double head_value, cell_flux flux, double value) {
        line l;
        for (double number : {column, row, field.x(column), field.depth(row), head_value, flux.x, flux.z}) {
            l.end = put_shortest(l.end, number);
            l << " ";
        }
        l.end = put_shortest(l.end, value);
        put_line(out, l << "\n");
    };
    constexpr double none = std::numeric_limits<double>::quiet_NaN();

    // The heads from the top to the base, each row from the left side to the
    // right one; the points on the closed faces carry no flux.
    const int base = field.solved_rows + 1;
    const int right = field.columns + 1;
    std::size_t point = 0;
    for (int i = top_row; i <= base; ++i) {
        const double row = i == base ? field.solved_rows + 0.5 : i;
        for (int j = 0; j <= right; ++j, ++point) {
            const double column = j == 0 ? 0.5 : j == right ? field.columns + 0.5 : j;
            put_point(column, row, field.head[point], field.flux[point], none);
        }
        write(out, "\n");
    }
    write(out, "\n");

    // The stream function at the top, then on the corners.
    std::size_t corner = 0;
    for (int i = -1; i <= field.solved_rows; ++i) {
        const double row = i < 0 ? 0.0 : i + 0.5;
        for (int j = 0; j <= field.columns; ++j, ++corner) {
            put_point(j + 0.5, row, none, {none, none}, field.stream[corner]);
        }
        write(out, "\n");
    }

    // The outline of the layers and lenses, a block of its own.
    if (!field.interfaces.empty()) {
        write(out, "\n# x0 depth0 x1 depth1\n");
    }
    for (const interface_piece& piece : field.interfaces) {
        line l;
        for (double number : {piece.x0, piece.depth0, piece.x1}) {
            l.end = put_shortest(l.end, number);
            l << " ";
        }
        l.end = put_shortest(l.end, piece.depth1);
        put_line(out, l << "\n");
    }
}

void print_heads(sink& out, const section& s, const section_view& h)
{
    for (int i = top_row; i <= h.solved_rows; ++i) {
        for (int j = first_column; j <= h.columns; ++j) {
            char text[shortest_field_room + 1];
            const bool no_head = i == top_row && s.recharged;
            char* end = put_shortest(text, no_head ? std::numeric_limits<double>::quiet_NaN() : h.at(i, j));
            end = put_text(end, j < h.columns ? " " : "\n");
            write(out, {text, static_cast<std::size_t>(end - text)});
        }
    }
}

} // namespace aquifer2d
