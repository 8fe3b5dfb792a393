#include "flow/solution_error.hpp"

#include "flow/relaxation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace aquifer2d {

namespace {

// A double and the error of the operation that rounded to it: together they
// hold the exact sum or product (Knuth's two-sum; the fused multiply-add's
// single rounding gives the product's error exactly).
struct exact {
    double value;
    double error;
};

exact two_sum(double a, double b)
{
    const double sum = a + b;
    const double b_part = sum - a;
    return {sum, (a - (sum - b_part)) + (b - b_part)};
}

exact two_product(double a, double b)
{
    const double product = a * b;
    return {product, std::fma(a, b, -product)};
}

struct cell_terms {
    double residual;
    double magnitude; // the sum of the magnitudes of the weighted heads
};

cell_terms terms_of(const section& s, const section_view& h, int i, int j)
{
    const double centre = h.at(i, j);
    exact sum{0.0, 0.0};
    double magnitude = 0.0;
    const auto add = [&](double neighbour, double weight) {
        const exact difference = two_sum(neighbour, -centre);
        const exact term = two_product(weight, difference.value);
        const exact total = two_sum(sum.value, term.value);
        sum = {total.value, sum.error + total.error + term.error + weight * difference.error};
        magnitude += weight * (std::fabs(neighbour) + std::fabs(centre));
    };
    if (j > first_column) {
        add(h.at(i, j - 1), s.along(i, j - 1));
    }
    if (j < h.columns) {
        add(h.at(i, j + 1), s.along(i, j));
    }
    add(h.at(i - 1, j), s.across(i - 1, j));
    if (i < h.solved_rows) {
        add(h.at(i + 1, j), s.across(i, j));
    }
    return {sum.value + sum.error, magnitude};
}

// Units of the last place a head may be off by once rounded, and the
// rounding of the flow's own difference, product and quotient.
constexpr double rounding_units = 4.0;

} // namespace

bool all_finite(const section_view& h)
{
    for (int i = top_row; i <= h.solved_rows; ++i) {
        for (int j = first_column; j <= h.columns; ++j) {
            if (!std::isfinite(h.at(i, j))) {
                return false;
            }
        }
    }
    return true;
}

double cell_residual(const section& s, const section_view& h, int i, int j)
{
    return terms_of(s, h, i, j).residual;
}

double relative_residual(const section& s, const section_view& h)
{
    double residual = 0.0;
    double magnitude = 0.0;
    for (int i = first_row; i <= h.solved_rows; ++i) {
        for (int j = first_column; j <= h.columns; ++j) {
            const cell_terms t = terms_of(s, h, i, j);
            residual += std::fabs(t.residual);
            magnitude += t.magnitude;
        }
    }
    return magnitude > 0.0 ? residual / magnitude : 0.0;
}

std::vector<double> top_flow_rounding(const section& s, const section_view& h)
{
    constexpr double unit = std::numeric_limits<double>::epsilon() / 2.0;
    std::vector<double> rounding(static_cast<std::size_t>(h.columns) + 1, 0.0);
    for (int j = first_column; j <= h.columns; ++j) {
        const double heads = std::fabs(h.at(top_row, j)) + std::fabs(h.at(first_row, j));
        rounding[static_cast<std::size_t>(j)] = rounding_units * unit * heads * s.across(top_row, j);
    }
    return rounding;
}

sweep_error estimate_sweep_error(const section& s, const sweep_settings& settings, const section_view& swept)
{
    // Enough sweeps for the contraction to show through the first ones'
    // transients, few against any solve.
    constexpr int further_sweeps = 8;
    std::vector<double> copy(swept.cells, swept.cells + (swept.solved_rows + 2) * swept.stride);
    const section_view g{swept.solved_rows, swept.columns, swept.stride, copy.data()};
    const auto columns = static_cast<std::size_t>(g.columns);
    std::vector<double> before(g.row(first_row), g.row(first_row) + columns + 2);
    std::vector<double> seen(columns + 1, 0.0); // the corrections received
    std::vector<double> last(columns + 1, 0.0); // those of the last sweep
    double first_sum = 0.0;
    double last_sum = 0.0;
    for (int k = 1; k <= further_sweeps; ++k) {
        last_sum = relax_sweep(s, settings, g);
        first_sum = k == 1 ? last_sum : first_sum;
        const double* const after = g.row(first_row);
        for (std::size_t j = first_column; j <= columns; ++j) {
            last[j] = std::fabs(after[j] - before[j]);
            seen[j] += last[j];
            before[j] = after[j];
        }
    }

    sweep_error error{};
    if (first_sum == 0.0) {
        error.contraction = 0.0; // already a fixed point of the sweep
    } else {
        error.contraction = std::pow(last_sum / first_sum, 1.0 / (further_sweeps - 1));
    }
    // Heads right to their rounding are no fixed point: each update rounds,
    // and the over-relaxation stretches that by up to omega / (2 - omega),
    // so the sums go up and down at that level and contract no more. Then
    // the corrections seen are the whole error.
    double heads = 0.0;
    for (int i = first_row; i <= g.solved_rows; ++i) {
        for (int j = first_column; j <= g.columns; ++j) {
            heads += std::fabs(g.row(i)[j]);
        }
    }
    constexpr double unit = std::numeric_limits<double>::epsilon() / 2.0;
    const double stretch = settings.omega / (2.0 - settings.omega);
    error.at_rounding = last_sum <= 4.0 * stretch * unit * heads;
    const bool at_rounding = error.at_rounding;
    // A contraction within 1e-9 of 1 is not measured by sums that are
    // themselves rounded: it says nothing of how far the heads have to go.
    constexpr double least_measurable = 1e-9;
    const bool contracts = at_rounding || error.contraction < 1.0 - least_measurable; // false for a NaN too
    const double tail = at_rounding || !contracts ? 0.0 : error.contraction / (1.0 - error.contraction);
    error.top = top_flow_rounding(s, swept);
    // Twice what the corrections add up to: the contraction is measured
    // over a few sweeps, not known, and the geometric tail is exact only in
    // the limit.
    constexpr double margin = 2.0;
    for (std::size_t j = first_column; j <= columns; ++j) {
        const double to_flow = s.across(top_row, static_cast<int>(j));
        error.top[j] = contracts ? error.top[j] + margin * (seen[j] + last[j] * tail) * to_flow
                                 : std::numeric_limits<double>::infinity();
    }
    return error;
}

std::vector<double> column_residuals(const section& s, const section_view& h)
{
    std::vector<double> residuals(static_cast<std::size_t>(h.columns) + 1, 0.0);
    for (int i = first_row; i <= h.solved_rows; ++i) {
        for (int j = first_column; j <= h.columns; ++j) {
            residuals[static_cast<std::size_t>(j)] += std::fabs(cell_residual(s, h, i, j));
        }
    }
    return residuals;
}

double total_residual(const section& s, const section_view& h)
{
    return total_error(column_residuals(s, h));
}

double total_error(const std::vector<double>& top_error)
{
    double total = 0.0;
    for (std::size_t j = first_column; j < top_error.size(); ++j) {
        total += top_error[j];
    }
    return total;
}

} // namespace aquifer2d
