#include "flow/darcy_flow.hpp"

#include "flow/solution_error.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace aquifer2d {

namespace {

// The head at (i, j), rows 0..n+1 and columns 0..columns+1, where the ghost
// cells hold what lies beyond the faces of the grid itself: the mirror of an
// edge cell across a closed face, whatever the stored ghost cells hold, or
// the head prescribed on the face. The prescribed top row's own ends mirror
// its edge cells.
double beyond(const section& s, const section_view& h, int i, int j)
{
    const int column = std::clamp(j, first_column, h.columns);
    if (i == top_row || (i <= h.solved_rows && j == column)) {
        return h.at(i, column);
    }
    if (i > h.solved_rows && (s.base.prescribed || j == column)) {
        return s.head_beyond(i, column).value_or(h.at(h.solved_rows, column));
    }
    return s.head_beyond(std::min(i, h.solved_rows), j).value_or(h.at(std::min(i, h.solved_rows), column));
}

// A boundary's flows, split by sign: in is positive into the section.
void add_boundary_flow(water_budget::boundary_flow& b, double in)
{
    if (in > 0.0) {
        b.in += in;
    } else {
        b.out -= in;
    }
}

} // namespace

double face_flow_x(const section& s, const section_view& h, int i, int j)
{
    return s.along(i, j) * (beyond(s, h, i, j) - beyond(s, h, i, j + 1));
}

double face_flow_z(const section& s, const section_view& h, int i, int j)
{
    if (i == top_row && s.recharged) {
        return s.top_inflow;
    }
    return s.across(i, j) * (beyond(s, h, i, j) - beyond(s, h, i + 1, j));
}

double face_flux_x(const section& s, const section_view& h, int i, int j)
{
    return face_flow_x(s, h, i, j) / s.dy;
}

double face_flux_z(const section& s, const section_view& h, int i, int j)
{
    return face_flow_z(s, h, i, j) / s.dx;
}

water_budget compute_budget(const section& s, const section_view& h, const std::vector<double>& top_error)
{
    water_budget budget{};
    budget.kx = s.kx;
    budget.ky = s.ky;
    budget.dx = s.dx;
    budget.dy = s.dy;
    budget.left_side = s.left_side;
    budget.flux_top = s.recharged;
    budget.top_face_depth = s.depth(0.5);
    budget.top.assign(static_cast<std::size_t>(h.columns) + 1, 0.0);
    budget.top_error = top_error;
    for (int j = first_column; j <= h.columns; ++j) {
        const double flow = face_flow_z(s, h, top_row, j);
        budget.top[static_cast<std::size_t>(j)] = flow;
        if (flow > 0.0) {
            budget.recharge += flow;
        } else {
            budget.discharge -= flow;
        }
    }
    // Every face of the sides and the base, closed ones too, summed as any
    // other face would be, so that the budget shows them zero rather than
    // assumes it.
    for (int i = first_row; i <= h.solved_rows; ++i) {
        add_boundary_flow(budget.left, face_flow_x(s, h, i, first_column - 1));
        add_boundary_flow(budget.right, -face_flow_x(s, h, i, h.columns));
    }
    for (int j = first_column; j <= h.columns; ++j) {
        add_boundary_flow(budget.base, -face_flow_z(s, h, h.solved_rows, j));
    }
    budget.inflow = budget.recharge + (budget.left.in + budget.right.in + budget.base.in);
    budget.outflow = budget.discharge + (budget.left.out + budget.right.out + budget.base.out);
    budget.imbalance = budget.inflow - budget.outflow;
    // A section through which nothing flows (a level top) is in balance, not
    // undefined.
    const double mean_flow = (budget.inflow + budget.outflow) / 2.0;
    budget.percent_discrepancy = mean_flow > 0.0 ? 100.0 * budget.imbalance / mean_flow : 0.0;

    // The sign of each measurable flow, 0 for one within its error; between
    // two measurable columns of opposite signs, a hinge or the stretch that
    // hides it.
    const auto sign = [&](int j) {
        const double flow = budget.top[static_cast<std::size_t>(j)];
        const double error = budget.top_error[static_cast<std::size_t>(j)];
        return flow > error ? 1 : flow < -error ? -1 : 0;
    };
    int measured = 0; // the last measurable column, 0 before the first
    for (int j = first_column; j <= h.columns && !s.recharged; ++j) {
        const int here = sign(j);
        if (here == 0) {
            continue;
        }
        ++budget.measurable_columns;
        if (measured > 0 && here != sign(measured)) {
            if (j > measured + 1) {
                budget.hinge_stretches.push_back({measured + 1, j - 1});
            } else {
                const double left = budget.top[static_cast<std::size_t>(measured)];
                const double right = budget.top[static_cast<std::size_t>(j)];
                budget.hinges.push_back(measured + left / (left - right));
            }
        }
        measured = j;
    }
    budget.leftmost_sign = leftmost_top_flow_sign(budget);
    return budget;
}

water_budget compute_budget(const section& s, const section_view& h)
{
    return compute_budget(s, h, top_flow_rounding(s, h));
}

void compute_stream_function(const section& s, const section_view& h, double* stream)
{
    const auto width = static_cast<std::ptrdiff_t>(h.columns) + 1;
    for (int i = top_row; i <= h.solved_rows; ++i) {
        double* const row = stream + i * width;
        // Down the left side, what enters through it: zero where it is
        // closed.
        row[0] = i == top_row ? 0.0 : row[-width] - face_flow_x(s, h, i, 0);
        for (int j = first_column; j <= h.columns; ++j) {
            row[j] = row[j - 1] + face_flow_z(s, h, i, j);
        }
    }
}

cell_flux cell_centre_flux(const section& s, const section_view& h, int i, int j)
{
    if (i == top_row && s.recharged) {
        return {std::numeric_limits<double>::quiet_NaN(), s.recharge};
    }
    const double x = (face_flux_x(s, h, i, j - 1) + face_flux_x(s, h, i, j)) / 2.0;
    if (i == top_row) {
        return {x, face_flux_z(s, h, i, j)};
    }
    return {x, (face_flux_z(s, h, i - 1, j) + face_flux_z(s, h, i, j)) / 2.0};
}

void continue_stream_function_to_top(const section_view& h, const double* stream, double* top)
{
    const double* const face = stream;
    const double* const below = stream + h.columns + 1;
    for (int j = 0; j <= h.columns; ++j) {
        top[j] = face[j] + (face[j] - below[j]) / 2.0;
    }
}

double head_reaching_faces(const section& s, const section_view& h, int i, int j)
{
    if (i == top_row && s.recharged) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return beyond(s, h, i, j);
}

int leftmost_top_flow_sign(const water_budget& budget)
{
    for (std::size_t j = first_column; j < budget.top.size(); ++j) {
        if (budget.top[j] > budget.top_error[j]) {
            return 1;
        }
        if (budget.top[j] < -budget.top_error[j]) {
            return -1;
        }
    }
    return 0;
}

flow_field compute_field(const section& s, const section_view& h)
{
    flow_field field{h.solved_rows,
                     h.columns,
                     s.dx,
                     s.dy,
                     s.left_side,
                     s.rows_above,
                     s.kx,
                     s.ky,
                     {},
                     {},
                     {},
                     s.left,
                     s.right,
                     s.base,
                     s.recharged,
                     s.recharge,
                     conductivity_interfaces(s)};
    const int base = h.solved_rows + 1;
    const int right = h.columns + 1;
    const auto points = (static_cast<std::size_t>(base) + 1) * (static_cast<std::size_t>(right) + 1);
    field.head.reserve(points);
    field.flux.reserve(points);
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    for (int i = top_row; i <= base; ++i) {
        for (int j = 0; j <= right; ++j) {
            const bool cell = i < base && j > 0 && j < right;
            field.head.push_back(head_reaching_faces(s, h, i, j));
            field.flux.push_back(cell ? cell_centre_flux(s, h, i, j) : cell_flux{none, none});
        }
    }
    const auto width = static_cast<std::size_t>(h.columns) + 1;
    field.stream.resize((static_cast<std::size_t>(h.solved_rows) + 2) * width);
    compute_stream_function(s, h, field.stream.data() + width);
    continue_stream_function_to_top(h, field.stream.data() + width, field.stream.data());
    return field;
}

} // namespace aquifer2d
