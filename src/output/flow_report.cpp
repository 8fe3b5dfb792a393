#include "output/flow_report.hpp"

#include "output/fields.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>

namespace aquifer2d {

namespace {

// Flows with nine decimals: the imbalance of this run is a few millionths of
// a flow of order one, and has to be readable next to it.
constexpr int flow_decimals = 9;
constexpr int flow_width = 16;

// One line of text, built in place and written in one call.
struct line {
    static constexpr int room = 256;
    char text[room];
    char* end = text;

    line& operator<<(std::string_view part)
    {
        end = put_text(end, part);
        return *this;
    }
};

void put_line(sink& out, const line& l)
{
    write(out, {l.text, static_cast<std::size_t>(l.end - l.text)});
}

// A row of the budget: its name left-aligned in 24 characters, the flow
// right-aligned after it, and a remark.
void put_flow_row(sink& out, std::string_view name, double flow, std::string_view remark = {})
{
    line l;
    l << name;
    for (auto length = static_cast<int>(name.size()); length < 24; ++length) {
        l << " ";
    }
    l.end = put_fixed(l.end, flow, flow_decimals, flow_width);
    if (!remark.empty()) {
        l << "   " << remark;
    }
    put_line(out, l << "\n");
}

} // namespace

void print_budget(sink& out, const water_budget& budget)
{
    write(out, "Water budget of the section, from the converged heads at full precision\n"
               "(dimensionless: heads and lengths in one unit, flows per unit width of\n"
               "section and unit time for ky = 1; kx = 100 ky)\n"
               "\n"
               "Flow through the top face, depth 0.5, by column (positive downward, into\n"
               "the aquifer)\n"
               "column            flow\n");
    for (int j = first_column; j <= last_column; ++j) {
        line l;
        l.end = put_int(l.end, j, 6);
        l.end = put_fixed(l.end, budget.top[j], flow_decimals, flow_width);
        put_line(out, l << "\n");
    }

    const auto into = [](double flow) { return flow > 0.0 ? flow : 0.0; };
    const auto out_of = [](double flow) { return flow < 0.0 ? -flow : 0.0; };
    write(out, "\nIN\n");
    put_flow_row(out, "  top (recharge)", budget.recharge);
    put_flow_row(out, "  sides", into(budget.sides), "no-flow faces, zero by construction");
    put_flow_row(out, "  base", into(budget.base), "no-flow face, zero by construction");
    put_flow_row(out, "  total in", budget.inflow);
    write(out, "OUT\n");
    put_flow_row(out, "  top (discharge)", budget.discharge);
    put_flow_row(out, "  sides", out_of(budget.sides));
    put_flow_row(out, "  base", out_of(budget.base));
    put_flow_row(out, "  total out", budget.outflow);
    put_flow_row(out, "IN - OUT", budget.imbalance);

    line l;
    l << "percent discrepancy     ";
    l.end = put_fixed(l.end, budget.percent_discrepancy, 6, flow_width - 3);
    put_line(out, l << " %\n");

    line hinge;
    hinge << "hinge line              ";
    if (budget.hinge) {
        const double x = *budget.hinge;
        const auto left = static_cast<int>(std::floor(x));
        hinge << "x = ";
        hinge.end = put_fixed(hinge.end, x * dx, 6, 0);
        hinge << ", between columns ";
        hinge.end = put_int(hinge.end, left, 0);
        hinge << " and ";
        hinge.end = put_int(hinge.end, left + 1, 0);
        hinge << "\n";
    } else {
        hinge << "none: the top flow keeps one sign\n";
    }
    put_line(out, hinge);
}

void print_field(sink& out, const head_grid& h)
{
    write(out, "# column row x depth head flux_x flux_z stream_function\n");
    const auto put_point = [&](double column, double row, double head_value, cell_flux flux, double stream) {
        line l;
        for (double value : {column, row, column * dx, row * dy, head_value, flux.x, flux.z}) {
            l.end = put_shortest(l.end, value);
            l << " ";
        }
        l.end = put_shortest(l.end, stream);
        put_line(out, l << "\n");
    };
    constexpr double none = std::numeric_limits<double>::quiet_NaN();

    for (int i = top_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            put_point(j, i, h[i][j], cell_centre_flux(h, i, j), none);
        }
        write(out, "\n");
    }
    write(out, "\n");

    // 8 KB: static, like the heads, so that the process runs in a stack
    // little larger than the C runtime's own.
    static stream_grid stream;
    compute_stream_function(h, stream);
    for (int i = 0; i < stream_rows; ++i) {
        for (int j = 0; j < stream_columns; ++j) {
            put_point(j + 0.5, i + 0.5, none, {none, none}, stream[i][j]);
        }
        write(out, "\n");
    }
}

} // namespace aquifer2d
