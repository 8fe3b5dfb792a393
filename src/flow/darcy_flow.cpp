#include "flow/darcy_flow.hpp"

#include <algorithm>

namespace aquifer2d {

namespace {

// The head at (i, j), rows 0..10 and columns 0..101, where the ghost cells
// mirror the edge cells of the grid itself: no flow through the sides and the
// base, whatever the stored ghost cells hold.
double mirrored(const head_grid& h, int i, int j)
{
    return h[std::min(i, last_row)][std::clamp(j, first_column, last_column)];
}

} // namespace

double face_flux_x(const head_grid& h, int i, int j)
{
    return kx * (mirrored(h, i, j) - mirrored(h, i, j + 1)) / dx;
}

double face_flux_z(const head_grid& h, int i, int j)
{
    return ky * (mirrored(h, i, j) - mirrored(h, i + 1, j)) / dy;
}

water_budget compute_budget(const head_grid& h)
{
    water_budget budget{};
    for (int j = first_column; j <= last_column; ++j) {
        budget.top[j] = face_flux_z(h, top_row, j) * dx;
        if (budget.top[j] > 0.0) {
            budget.recharge += budget.top[j];
        } else {
            budget.discharge -= budget.top[j];
        }
    }
    // The closed faces, summed as any other face would be, so that the
    // budget shows them zero rather than assumes it.
    for (int i = first_row; i <= last_row; ++i) {
        budget.sides += face_flux_x(h, i, first_column - 1) * dy - face_flux_x(h, i, last_column) * dy;
    }
    for (int j = first_column; j <= last_column; ++j) {
        budget.base -= face_flux_z(h, last_row, j) * dx;
    }
    const double sides_and_base = budget.sides + budget.base;
    budget.inflow = budget.recharge + std::max(sides_and_base, 0.0);
    budget.outflow = budget.discharge + std::max(-sides_and_base, 0.0);
    budget.imbalance = budget.inflow - budget.outflow;
    budget.percent_discrepancy = 100.0 * budget.imbalance / ((budget.inflow + budget.outflow) / 2.0);

    for (int j = first_column; j < last_column; ++j) {
        const double here = budget.top[j];
        const double next = budget.top[j + 1];
        if ((here < 0.0 && next >= 0.0) || (here > 0.0 && next <= 0.0)) {
            budget.hinge = j + here / (here - next);
            break;
        }
    }
    return budget;
}

void compute_stream_function(const head_grid& h, stream_grid& stream)
{
    for (int i = top_row; i <= last_row; ++i) {
        stream[i][0] = 0.0;
        for (int j = first_column; j <= last_column; ++j) {
            stream[i][j] = stream[i][j - 1] + face_flux_z(h, i, j) * dx;
        }
    }
}

cell_flux cell_centre_flux(const head_grid& h, int i, int j)
{
    const double x = (face_flux_x(h, i, j - 1) + face_flux_x(h, i, j)) / 2.0;
    if (i == top_row) {
        return {x, face_flux_z(h, i, j)};
    }
    return {x, (face_flux_z(h, i - 1, j) + face_flux_z(h, i, j)) / 2.0};
}

} // namespace aquifer2d
