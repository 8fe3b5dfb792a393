/*
 * Measures how far solved heads lie from two references, the direct solution of the same discrete
 * equations and a cosine series for the continuous problem. run_study comes first: it fills the
 * converged_study that the functions on top flows, error shape, budget imbalance and reversed
 * sweeps read. The series functions rest on sums of sines and cosines and need no study. The
 * refinement functions build grids of their own, solve them directly and compare them with the
 * series or with one another. run_study sweeps the shared grid `head`, so it overwrites whatever
 * that grid held.
 */
#include "support/accuracy.hpp"

#include "flow/direct_solver.hpp"
#include "flow/particle_tracking.hpp"
#include "flow/relaxation.hpp"
#include "flow/section.hpp"
#include "output/fields.hpp"
#include "support/support.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

namespace aquifer2d::testing {

void run_study(converged_study& study, int most_sweeps)
{
    // The sweeps work on the shared `head`, so it has to be back at its start-up state before the
    // first one, or the sums would depend on what ran earlier.
    reset_problem();
    study.sums.clear();
    study.contraction = 0.0;
    study.last_largest_correction = 0.0;
    bool looser_kept = false;
    // The last two sums tell how fast the corrections still shrink, the last
    // sweep how far a single cell still moves.
    double before_last = 0.0;
    // Starting at 1 with a strict bound allows most_sweeps - 1 sweeps. If none of them converges,
    // contraction and last_largest_correction stay at zero.
    for (int sweep = 1; sweep < most_sweeps; ++sweep) {
        double previous[grid_rows][grid_columns];
        // relax_sweep overwrites the heads in place, so the grid is copied before each sweep;
        // without the copy the last cell-by-cell corrections could not be recovered.
        std::copy(&head[0][0], &head[0][0] + grid_rows * grid_columns, &previous[0][0]);
        const double sum = relax_sweep();
        study.sums.push_back(sum);
        // The flag keeps the first grid whose sum falls below three tolerances. Later sweeps pass
        // the same test and would otherwise replace it with better converged heads.
        if (!looser_kept && 3.0 * tolerance > sum) {
            std::copy(&head[0][0], &head[0][0] + grid_rows * grid_columns, &study.looser[0][0]);
            looser_kept = true;
        }
        if (converged(sum)) {
            study.contraction = sum / before_last;
            for (int i = first_row; i <= last_row; ++i) {
                for (int j = first_column; j <= last_column; ++j) {
                    study.last_largest_correction =
                        std::max(study.last_largest_correction, std::fabs(head[i][j] - previous[i][j]));
                }
            }
            break;
        }
        // Set after the convergence test, so that on the last sweep it still holds the sum of the
        // sweep before, the divisor of the contraction.
        before_last = sum;
    }
    std::copy(&head[0][0], &head[0][0] + grid_rows * grid_columns, &study.swept[0][0]);
    study.exact = direct_heads({ax, ay, true});
    // A failed factorisation gives a vector of another size. The grid is then left as it was, so
    // callers have to look at exact before they use direct.
    if (study.exact.size() == unknowns) {
        direct_grid(study.exact, study.direct);
    }
}

iteration_error difference_to(const head_grid& h, const Eigen::VectorXd& exact)
{
    iteration_error e{0.0, 0, 0, 0.0, 0.0};
    double squares = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            const double difference = std::fabs(h[i][j] - exact[unknown(i, j)]);
            // The strict comparison keeps the first cell in row order on a tie; if no cell
            // differs, the position stays (0, 0), which is not a solved cell.
            if (difference > e.largest) {
                e.largest = difference;
                e.largest_i = i;
                e.largest_j = j;
            }
            e.sum += difference;
            squares += difference * difference;
        }
    }
    e.rms = std::sqrt(squares / unknowns);
    return e;
}

int third_decimal_differs(const head_grid& h, const Eigen::VectorXd& exact)
{
    int differs = 0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            // The comparison adds 0 or 1. It counts crossings of a rounding boundary, not sizes of
            // error: 1.0004999 and 1.0005001 count as different, though they are 2e-7 apart, while
            // 1.0006 and 1.0014 do not.
            differs += std::round(h[i][j] * 1000.0) != std::round(exact[unknown(i, j)] * 1000.0);
        }
    }
    return differs;
}

double error_at(const head_grid& swept, const head_grid& exact, int i, int j)
{
    return swept[i][j] - exact[i][j];
}

// Fits log(sum) = a + sweep log(r) and returns r, so sums that halve with each sweep give 0.5. It
// needs at least two sums, all above zero: with two, the fit runs over sweeps 1 and 2, the
// shortest range whose variance is not zero.
double fitted_rate(const std::vector<double>& sums)
{
    const int n = static_cast<int>(sums.size());
    double count = 0.0;
    double mean_x = 0.0;
    double mean_y = 0.0;
    for (int sweep = n / 2; sweep <= n; ++sweep) {
        count += 1.0;
        mean_x += sweep;
        // Sweeps count from 1 and the vector from 0, hence the shift by one.
        mean_y += std::log(sums[static_cast<std::size_t>(sweep) - 1]);
    }
    mean_x /= count;
    mean_y /= count;
    double covariance = 0.0;
    double variance = 0.0;
    for (int sweep = n / 2; sweep <= n; ++sweep) {
        const double x = sweep - mean_x;
        covariance += x * (std::log(sums[static_cast<std::size_t>(sweep) - 1]) - mean_y);
        variance += x * x;
    }
    return std::exp(covariance / variance);
}

top_flow_lag lag_of(converged_study& study)
{
    // least starts at 1.0 and most at 0.0, so least can report no more than 1.0 and most no less
    // than zero, whatever the columns give.
    top_flow_lag lag{compute_budget(fixed_section(), view_of(study.swept)),
                     compute_budget(fixed_section(), view_of(study.direct)),
                     1.0,
                     0.0,
                     0.0,
                     0.0,
                     0.0,
                     0.0};
    const auto extra_at = [&](int j) {
        return lag.swept.top[static_cast<std::size_t>(j)] - lag.solved.top[static_cast<std::size_t>(j)];
    };
    for (int j = first_column; j <= last_column; ++j) {
        lag.row_1_shortfall += study.direct[first_row][j] - study.swept[first_row][j];
        lag.least = std::min(lag.least, extra_at(j));
        lag.most = std::max(lag.most, extra_at(j));
    }
    // The exact hinge lies halfway between these two columns.
    const int left = last_column / 2;
    // With 100 columns these are 50 and 51, on either side of x = 50.5.
    const int right = left + 1;
    // The mean of the two extras stands for the extra flow at the hinge itself, midway between the
    // two column centres.
    lag.extra =
        (lag.swept.top[left] - lag.solved.top[left] + lag.swept.top[right] - lag.solved.top[right]) / 2.0;
    lag.rise = lag.solved.top[right] - lag.solved.top[left];
    // Between the two columns the exact flow is taken as a straight line through zero with the
    // slope rise per column. Adding extra moves its zero the other way: an extra of 0.001 on a
    // rise of 0.01 shifts the hinge by -0.1 columns, to the left.
    lag.shift = -lag.extra / lag.rise;
    return lag;
}

slowest_mode slowest_mode_of(const converged_study& study)
{
    slowest_mode mode{};
    mode.rate = fitted_rate(study.sums);
    mode.fit_last = static_cast<int>(study.sums.size());
    mode.fit_first = mode.fit_last / 2;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            const double e = error_at(study.swept, study.direct, i, j);
            // The mirror image of column j about the middle is 101 - j, so column 1 pairs with 100
            // and 50 with 51.
            const double mirror = error_at(study.swept, study.direct, i, last_column + 1 - j);
            // Half the sum and half the difference split each pair without loss. Errors 3 and 1
            // give a symmetric part of 2 in both cells and antisymmetric parts of 1 and -1; the
            // squares add to 8 + 2 = 10, the same as 9 + 1.
            mode.symmetric += (e + mirror) / 2.0 * ((e + mirror) / 2.0);
            mode.antisymmetric += (e - mirror) / 2.0 * ((e - mirror) / 2.0);
            mode.row_mean[i] += e;
        }
        // Columns start at 1, so last_column is also their number.
        mode.row_mean[i] /= last_column;
    }
    mode.symmetric = std::sqrt(mode.symmetric);
    mode.antisymmetric = std::sqrt(mode.antisymmetric);
    // A second pass is needed because each row is divided by the mean of the last row, which is
    // known only once the first pass has ended. Row 9 itself comes out as 1 in both profiles and
    // adds no departure.
    for (int i = first_row; i <= last_row; ++i) {
        mode.relative[i] = mode.row_mean[i] / mode.row_mean[last_row];
        // The half wave is zero at row 0, where the head is prescribed, and peaks at 9.5, the
        // no-flow base midway between row 9 and its mirror image.
        mode.sine[i] = std::sin(std::numbers::pi * i / 19.0) / std::sin(std::numbers::pi * last_row / 19.0);
        mode.largest_departure = std::max(mode.largest_departure, std::fabs(mode.relative[i] - mode.sine[i]));
    }
    mode.tilt = error_at(study.swept, study.direct, first_row, first_column) /
                error_at(study.swept, study.direct, first_row, last_column);
    // The error is expected to shrink by sqrt(rate) per column in the direction of the sweep, over
    // the 99 steps from column 1 to 100. A rate of 0.99 gives 0.99^-49.5, about 1.64, so the left
    // side keeps the larger error.
    mode.expected_tilt = std::pow(mode.rate, -(last_column - first_column) / 2.0);
    return mode;
}

imbalance_parts imbalance_parts_of(converged_study& study)
{
    const auto parts = std::make_unique<head_grid[]>(2);
    head_grid& symmetric = parts[0];
    head_grid& antisymmetric = parts[1];
    // Both grids start as the complete direct solution, so the cells outside the solved range
    // carry its values and the loop adds an error to solved cells alone.
    std::copy(&study.direct[0][0], &study.direct[0][0] + grid_rows * grid_columns, &symmetric[0][0]);
    std::copy(&study.direct[0][0], &study.direct[0][0] + grid_rows * grid_columns, &antisymmetric[0][0]);
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            const double e = error_at(study.swept, study.direct, i, j);
            const double mirror = error_at(study.swept, study.direct, i, last_column + 1 - j);
            symmetric[i][j] += (e + mirror) / 2.0;
            antisymmetric[i][j] += (e - mirror) / 2.0;
        }
    }
    const head_grid& h = study.swept;
    double residuals = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            // Clamping the index makes a cell at a no-flow side its own neighbour, so nothing
            // flows across: in column 1 the row term becomes h[i][2] - h[i][1]. The row above is
            // not clamped, because row 0 holds the prescribed heads.
            const int left = std::max(j - 1, first_column);
            const int right = std::min(j + 1, last_column);
            const int below = std::min(i + 1, last_row);
            // Summed over the grid, the exchange between two solved cells appears once with each
            // sign and cancels. What remains is ay times the sum of h[0][j] - h[1][j], the net
            // flow through the top, which is why the total can be set beside the budgets.
            residuals += ax * (h[i][left] - 2.0 * h[i][j] + h[i][right]) +
                         ay * (h[i - 1][j] - 2.0 * h[i][j] + h[below][j]);
        }
    }
    return {compute_budget(fixed_section(), view_of(study.swept)),
            compute_budget(fixed_section(), view_of(study.direct)),
            compute_budget(fixed_section(), view_of(symmetric)),
            compute_budget(fixed_section(), view_of(antisymmetric)),
            residuals / ay,
            compute_field(fixed_section(), view_of(study.swept))};
}

right_to_left_solve sweep_right_to_left(const converged_study& study, int most_sweeps)
{
    const auto mirrored = std::make_unique<head_grid[]>(1);
    head_grid& h = mirrored[0];
    std::fill(&h[0][0], &h[0][0] + grid_rows * grid_columns, 0.0);
    right_to_left_solve solve{0, false, {}, 0.0};
    // If the limit ends the loop, converged stays false and the budget and tilt describe
    // unfinished heads.
    while (!solve.converged && solve.sweeps < most_sweeps) {
        const double sum =
            relax_sweep(fixed_section(), {omega, tolerance}, view_of(h), column_order::right_to_left);
        ++solve.sweeps;
        solve.converged = converged(sum);
    }
    solve.budget = compute_budget(fixed_section(), view_of(h));
    // Right over left, the inverse of the ratio in slowest_mode_of, so that the two tilts can be
    // compared directly. It reads the direct grid, so run_study has to have filled it.
    solve.tilt = error_at(h, study.direct, first_row, last_column) /
                 error_at(h, study.direct, first_row, first_column);
    return solve;
}

namespace {

// cosh(a (D - z)) / cosh(a D) without overflow, and likewise sinh over cosh.
double cosh_ratio(double a, double depth, double z)
{
    // Numerator and denominator are both multiplied by 2 exp(-a D), which leaves no growing
    // exponential. The plain cosh overflows a double once its argument passes about 710, and a D
    // goes far beyond that for the high terms.
    return std::exp(-a * z) * (1.0 + std::exp(-2.0 * a * (depth - z))) / (1.0 + std::exp(-2.0 * a * depth));
}
// At z = depth the two exponentials cancel and the result is zero, so no flow crosses the base; at
// z = 0 it is tanh(a D), close to one for a deep section.
double sinh_ratio(double a, double depth, double z)
{
    return std::exp(-a * z) * (1.0 - std::exp(-2.0 * a * (depth - z))) / (1.0 + std::exp(-2.0 * a * depth));
}

// Sums f(n, 4 c L / (n pi)^2, n pi s / L) over odd n until the terms, which
// shrink at least as exp(-a z) / n^2, no longer change the sum. At the top
// itself (z = 0) they shrink only as 1 / n^2, but their signs turn along n
// (a sine of n times the angle, or the recharge's signs alternating), so that
// what follows term n stays within some n-th weight over the sine of half
// the angle: below 1e-9 for n past 40,000, far below what the tests resolve
// there.
template <class Term>
double odd_series(const series_section& at, double z, Term term)
{
    const double length = at.x1 - at.x0;
    double sum = 0.0;
    for (int n = 1; n < 40'000; n += 2) {
        const double wave = n * std::numbers::pi / length;
        const double weight = 4.0 * top_step * length / ((n * std::numbers::pi) * (n * std::numbers::pi));
        sum += term(n, weight, wave * at.stretch);
        // The test uses the bound on the term, not the term, since a sine or cosine that happens
        // to be near zero would end the sum too early. In the default section at depth 0.5 the
        // exponent is about 0.157 n, so each further odd term shrinks by at least a factor of
        // about 0.73.
        if (weight * std::exp(-wave * at.stretch * z) < 1e-19) {
            break;
        }
    }
    return sum;
}

std::string printed(double value)
{
    // The buffer is sized from the same 3 and 6 that put_fixed receives; change both together.
    char text[fixed_field_room(3, 6)];
    return {text, put_fixed(text, value, 3, 6)};
}

} // namespace

double analytic_head(const series_section& at, double x, double z)
{
    const double length = at.x1 - at.x0;
    // The mean of the top's linear rise, 49.5 steps in the default section. Every odd cosine
    // vanishes at the middle, so the head there equals this mean at any depth.
    const double mean = top_step * (length / 2.0 + at.x0 - 1.0);
    return mean - odd_series(at, z, [&](int n, double weight, double a) {
               return weight * std::cos(n * std::numbers::pi * (x - at.x0) / length) *
                      cosh_ratio(a, at.depth, z);
           });
}

// Integrating over x divides each term by n pi / L and the depth derivative multiplies it by that
// times the stretch, so only the stretch is left. The sine at the middle is 1 for n = 1, 5, 9 and
// -1 for n = 3, 7, 11, which gives the signs; the result is minus analytic_downflow at the middle.
double analytic_recharge(const series_section& at, double z)
{
    return ky * at.stretch * odd_series(at, z, [&](int n, double weight, double a) {
               return (n % 4 == 1 ? weight : -weight) * sinh_ratio(a, at.depth, z);
           });
}

// Zero at both sides, where the sines vanish, and negative between them: water leaves through the
// left half and the right half makes up for it.
double analytic_downflow(const series_section& at, double x, double z)
{
    const double length = at.x1 - at.x0;
    return -ky * at.stretch * odd_series(at, z, [&](int n, double weight, double a) {
        return weight * std::sin(n * std::numbers::pi * (x - at.x0) / length) * sinh_ratio(a, at.depth, z);
    });
}

// At a side, one of the two points lies outside the section. The sine series continues there as an
// odd image, so the slope still holds.
double downflow_per_length(const series_section& at, double x, double z)
{
    const double step = 1e-3;
    return (analytic_downflow(at, x + step, z) - analytic_downflow(at, x - step, z)) / (2.0 * step);
}

// Comparing the test with `rising` lets one loop serve both directions: where psi falls, a value
// below the target means the point is too far right, and high moves. A target outside the range is
// not reported; the result then closes in on one end. From a width of 50 it takes 23 halvings.
double where_downflow_is(const series_section& at, double z, double target, double low, double high)
{
    const bool rising = analytic_downflow(at, high, z) > analytic_downflow(at, low, z);
    while (high - low > 1e-5) {
        const double middle = (low + high) / 2.0;
        if ((analytic_downflow(at, middle, z) < target) == rising) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return (low + high) / 2.0;
}

series_distance distance_to(const head_grid& h, const series_section& at)
{
    series_distance d{0.0, 0.0, 0, 0};
    double squares = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            const double difference = std::fabs(h[i][j] - analytic_head(at, j * dx, i * dy));
            squares += difference * difference;
            if (difference > d.largest) {
                // This also puts rms back to zero, which does no harm because rms is set after the
                // loops.
                d = {difference, 0.0, i, j};
            }
        }
    }
    d.rms = std::sqrt(squares / unknowns);
    return d;
}

int printed_apart_from_the_series(const head_grid& h)
{
    int differs = 0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            // Compares the whole printed text against the default section, so the rounding is that
            // of put_fixed and not of std::round.
            differs += printed(h[i][j]) != printed(analytic_head(series_section{}, j * dx, i * dy));
        }
    }
    return differs;
}

series_by_row series_by_row_of(const converged_study& study)
{
    const series_section at;
    const auto from_series = [&](const head_grid& h, int i, int j) {
        return std::fabs(h[i][j] - analytic_head(at, j * dx, i * dy));
    };
    series_by_row rows{};
    double direct_squares = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            rows.largest[i] = std::max(rows.largest[i], from_series(study.swept, i, j));
            // Leaves out nine columns at either side, since 10 and 91 mirror each other.
            // refinement_error_of leaves out ten, so the two `away` figures cover slightly
            // different ranges.
            if (j >= 10 && j <= 91) {
                rows.away = std::max(rows.away, from_series(study.swept, i, j));
            }
            rows.direct_largest = std::max(rows.direct_largest, from_series(study.direct, i, j));
            direct_squares += from_series(study.direct, i, j) * from_series(study.direct, i, j);
        }
    }
    rows.direct_rms = std::sqrt(direct_squares / unknowns);
    const int middle = last_column / 2;
    rows.direct_at_the_middle_base = from_series(study.direct, last_row, middle);
    rows.swept_at_the_middle_base = from_series(study.swept, last_row, middle);
    return rows;
}

top_flow_against_the_series top_flow_against_the_series_of(converged_study& study)
{
    const series_section at;
    top_flow_against_the_series flows{compute_budget(fixed_section(), view_of(study.direct)), {}, {}, 0.0};
    for (int j = first_column; j <= last_column; ++j) {
        // The difference of the stream function between a cell's two edges is the flow through its
        // top face, with no integration needed. The hinge at 50.5 is an edge, so no face mixes
        // inflow with outflow.
        flows.series[j] =
            analytic_downflow(at, (j + 0.5) * dx, 0.5 * dy) - analytic_downflow(at, (j - 0.5) * dx, 0.5 * dy);
        flows.relative[j] = flows.solved.top[static_cast<std::size_t>(j)] / flows.series[j] - 1.0;
    }
    flows.total = flows.solved.recharge / analytic_recharge(at, 0.5 * dy) - 1.0;
    return flows;
}

shallow_current shallow_current_of(const series_section& at)
{
    const double middle = (at.x0 + at.x1) / 2.0;
    shallow_current current{};
    current.through_top = analytic_recharge(at, 0.0);
    current.through_face = analytic_recharge(at, 0.5 * dy);
    current.least_at_the_top = analytic_downflow(at, middle, 0.0);
    current.least_at_the_face = analytic_downflow(at, middle, 0.5 * dy);
    // Psi falls from zero at the left side to its least value at the middle, and goes lower at the
    // top than at the face. The face's least value is therefore reached once in each half of the
    // top, and each search gets a range over which psi is monotonic.
    current.leaves_from = where_downflow_is(at, 0.0, current.least_at_the_face, at.x0, middle);
    current.enters_to = where_downflow_is(at, 0.0, current.least_at_the_face, middle, at.x1);
    return current;
}

namespace {

// The integral of sin(q xi + phase) over 0 <= xi <= length, written so that
// it stays exact as q goes to zero: 2 sin(q L / 2 + phase) sin(q L / 2) / q.
double sine_integral(double q, double phase, double length)
{
    const double half = q * length / 2.0;
    // Only an exact zero needs the limit, length times sin(phase); for a tiny q the quotient still
    // comes out right. Zero arises when half waves of the section match the relief: a wavelength
    // of 20 on a length of 100 meets the cosine of n = 10.
    return 2.0 * std::sin(half + phase) * (q == 0.0 ? length / 2.0 : std::sin(half) / q);
}

} // namespace

double top_cosine_coefficient(const series_section& at, double relief, double wavelength, int n)
{
    const double length = at.x1 - at.x0;
    const double wave = 2.0 * std::numbers::pi / wavelength;
    // The relief is written in x - 1 and the integrals in x - x0; the phase makes up the offset.
    const double phase = wave * (at.x0 - 1.0);
    // The constant term is a plain mean, over length, without the factor two of the other
    // coefficients. The wavelength must not be zero even for zero relief, because zero times the
    // resulting NaN is still NaN.
    if (n == 0) {
        return top_step * (length / 2.0 + at.x0 - 1.0) + relief / length * sine_integral(wave, phase, length);
    }
    const double m = n * std::numbers::pi / length;
    const double rise =
        n % 2 == 1 ? -4.0 * top_step * length / ((n * std::numbers::pi) * (n * std::numbers::pi)) : 0.0;
    // The product sin(wave xi) cos(m xi) is half the sum of two sines, and that half cancels the 2
    // / L of a cosine coefficient, leaving 1 / L.
    return rise + relief / length *
                      (sine_integral(wave + m, phase, length) + sine_integral(wave - m, phase, length));
}

series_top_flow series_top_flow_of(const series_section& at, double relief, double wavelength, double z)
{
    const double length = at.x1 - at.x0;
    constexpr std::size_t terms = 20'000;
    // psi(x, z) = sum over n of weight[n] sin(n pi xi / L): ky s sinh(n pi
    // s (D - z) / L) / cosh(n pi s D / L) times the top's n-th cosine
    // coefficient.
    std::vector<double> weight(terms + 1, 0.0);
    for (std::size_t n = 1; n <= terms; ++n) {
        const int order = static_cast<int>(n);
        // These weights do not depend on x, so they are worked out once and reused for each
        // sample. Entry 0 stays zero: the mean head drives no flow.
        weight[n] = ky * at.stretch *
                    sinh_ratio(order * std::numbers::pi / length * at.stretch, at.depth, z) *
                    top_cosine_coefficient(at, relief, wavelength, order);
    }
    constexpr std::size_t samples = 1000;
    std::vector<double> psi(samples + 1, 0.0); // zero at both closed sides
    for (std::size_t k = 1; k < samples; ++k) {
        // sin(n t) by its recurrence, sin((n + 1) t) = 2 cos t sin(n t) - sin((n - 1) t).
        const double theta = std::numbers::pi * static_cast<double>(k) / samples;
        const double twice_cos = 2.0 * std::cos(theta);
        double before = 0.0;
        double sine = std::sin(theta);
        for (std::size_t n = 1; n <= terms; ++n) {
            psi[k] += weight[n] * sine;
            const double next = twice_cos * sine - before;
            before = sine;
            sine = next;
        }
    }
    // The rises of psi from one extremum to the next, the sides counted
    // among them, each interior one the vertex of the parabola through it
    // and its two neighbours: there the flow through depth z turns.
    series_top_flow flow;
    double last = psi[0];
    for (std::size_t k = 1; k <= samples; ++k) {
        double value = psi[k];
        if (k < samples) {
            const double rise = psi[k] - psi[k - 1];
            const double next = psi[k + 1] - psi[k];
            // A positive product means psi keeps its direction, so `last` stays at the previous
            // extremum and the whole stretch is counted later in one piece.
            if (rise * next > 0.0) {
                continue;
            }
            double vertex = 0.0;
            if (next != rise) {
                // The parabola has slope (rise + next) / 2 and curvature next - rise at the
                // sample. With rise 0.3 and next -0.1 the vertex lies 0.25 of a sample to the
                // right and 0.0125 higher. As the two have opposite signs, it stays within half a
                // sample.
                value -= (rise + next) * (rise + next) / (8.0 * (next - rise));
                vertex = -(rise + next) / (2.0 * (next - rise));
            }
            flow.hinges.push_back(at.x0 + (static_cast<double>(k) + vertex) * length / samples);
        }
        // Psi grows where water flows down, so only its rises count as recharge; falls are
        // discharge. At the last sample the value is the closed side's zero, which completes the
        // final stretch.
        flow.recharge += std::max(0.0, value - last);
        last = value;
    }
    return flow;
}

// Each call samples the whole profile; where the hinges are wanted too, one call of
// series_top_flow_of gives both.
double series_recharge(const series_section& at, double relief, double wavelength, double z)
{
    return series_top_flow_of(at, relief, wavelength, z).recharge;
}

refinement_error refinement_error_of(int refine)
{
    section_parameters p;
    p.refine = refine;
    section_grid g = make_section_grid(p);
    refinement_error e{};
    // The verdict is stored but does not stop the comparison, so callers have to check solved
    // before reading the errors.
    e.solved = solve_direct(g);
    e.unknowns = g.solved_rows * g.columns;
    const section_view v = view_of(g);
    double squares = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            // The unit grid's centre (i, j) is the fine centre (R i, R j - (R - 1) / 2).
            const double difference = std::fabs(v.at(refine * i, refine * j - (refine - 1) / 2) -
                                                analytic_head(series_section{}, j, i));
            squares += difference * difference;
            e.largest = std::max(e.largest, difference);
            if (j > 10 && j <= last_column - 10) {
                e.away = std::max(e.away, difference);
            }
            if (i == first_row && j == first_column) {
                e.at_corner = difference;
            }
        }
    }
    // This divides by the 900 shared centres of the unrefined grid, not by e.unknowns, which grows
    // with the refinement.
    e.rms = std::sqrt(squares / unknowns);
    e.nearest = std::fabs(v.at(1, 1) - analytic_head(series_section{}, g.x(1), g.depth(1)));
    e.recharge = compute_budget(g, v).recharge;
    return e;
}

double observed_order(double coarse, double fine, int coarse_refinement, int fine_refinement)
{
    // An error that falls from 0.09 to 0.01 between refinements 1 and 3 gives log 9 / log 3 = 2.
    return std::log(coarse / fine) / std::log(static_cast<double>(fine_refinement) / coarse_refinement);
}

double sample_at(const section& s, const section_view& h, int refine, const fixed_point& at)
{
    // An odd refine is assumed here too. For R = 3, the face under unrefined row 3 is found under
    // fine row 10, at depth 10.5 / 3 = 3.5.
    const int column = refine * at.column - (refine - 1) / 2;
    switch (at.quantity) {
    case sampled_quantity::head:
        return h.at(refine * at.row, column);
    case sampled_quantity::down_flux:
        return face_flux_z(s, h, refine * at.row + (refine - 1) / 2, column);
    case sampled_quantity::side_flux:
        return face_flux_x(s, h, refine * at.row, refine * at.column);
    }
    return std::nan("");
}

refined_solution refined_solution_of(section_parameters p, int refine, const std::vector<fixed_point>& points)
{
    // The section is taken by value, so setting the refinement leaves the caller's parameters
    // alone.
    p.refine = refine;
    section_grid g = make_section_grid(p);
    refined_solution solution{};
    solution.solved = solve_direct(g);
    solution.unknowns = g.solved_rows * g.columns;
    const section_view v = view_of(g);
    for (const fixed_point& at : points) {
        solution.values.push_back(sample_at(g, v, refine, at));
    }
    solution.recharge = compute_budget(g, v).recharge;
    return solution;
}

// Only the sizes of the differences enter, so values that swing about their limit also yield an
// order. On refinements 1, 3 and 9, differences of 0.09 and 0.01 give a target of 9 = 3^p and the
// order 2.
double observed_order(double f1, double f2, double f3, int r1, int r2, int r3)
{
    const double target = std::fabs(f1 - f2) / std::fabs(f2 - f3);
    // The ratio of the differences that the order p gives, rising with p.
    const auto ratio = [&](double p) {
        return (std::pow(r1, -p) - std::pow(r2, -p)) / (std::pow(r2, -p) - std::pow(r3, -p));
    };
    // The search starts above zero because at p = 0 both differences of powers vanish and the
    // ratio is undefined.
    double low = 0.01;
    double high = 20.0;
    // Written as a negation so that a NaN target, from 0 / 0 when all three values agree, fails
    // the test as well.
    if (!(target >= ratio(low) && target <= ratio(high))) {
        return std::nan("");
    }
    while (high - low > 1e-12) {
        const double middle = (low + high) / 2.0;
        (ratio(middle) < target ? low : high) = middle;
    }
    return (low + high) / 2.0;
}

double extrapolated_limit(double f2, double f3, int r2, int r3, double order)
{
    // With f = 1 + 0.9 / R^2, refinements 3 and 9 give 1.1 and 1.0111; the correction is -0.0889 /
    // (9 - 1) = -0.0111, which brings back 1. A NaN order passes through to the limit.
    return f3 + (f3 - f2) / (std::pow(static_cast<double>(r3) / r2, order) - 1.0);
}

section_parameters layered_section()
{
    section_parameters p;
    // The infinite bounds in x carry the layer from side to side at any refinement.
    p.zones.push_back({-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 3.5,
                       6.5, 10.0, 0.1});
    return p;
}

section_parameters hilly_section()
{
    section_parameters p;
    p.relief = 0.2;
    p.wavelength = 20.0;
    return p;
}

top_face_approach top_face_approach_of(const std::vector<double>& recharge,
                                       const std::vector<int>& refinements)
{
    // NaN marks what three grids are needed for: the first two orders, and the limit if only one
    // or two grids are given.
    top_face_approach approach{std::vector<double>(recharge.size(), std::nan("")), std::nan("")};
    for (std::size_t k = 2; k < recharge.size(); ++k) {
        approach.order[k] = observed_order(recharge[k - 2], recharge[k - 1], recharge[k], refinements[k - 2],
                                           refinements[k - 1], refinements[k]);
    }
    const std::size_t last = recharge.size() - 1;
    if (last >= 2) {
        approach.limit = extrapolated_limit(recharge[last - 1], recharge[last], refinements[last - 1],
                                            refinements[last], approach.order[last]);
    }
    return approach;
}

refined_travel_times travel_times_of(int refine, const std::vector<double>& entering, int particles)
{
    constexpr double porosity = 0.3;
    section_parameters p;
    p.refine = refine;
    section_grid g = make_section_grid(p);
    refined_travel_times times{};
    times.solved = solve_direct(g);
    const face_flows flows = compute_face_flows(g, view_of(g));
    for (double x : entering) {
        // Turns x into a cell and a fraction across it, with columns counted from 1. For x = 75
        // and R = 3, 74.5 / (1 / 3) = 223.5 gives column 224 and fraction 0.5. x has to be less
        // than the right side, where the column would be one past the last.
        const double across = (x - flows.left_side) / flows.dx;
        const double column = std::floor(across);
        const path_end end =
            track_path(flows, porosity, {first_row, static_cast<int>(column) + 1, across - column, 0.0},
                       tracking::forward);
        // A path that ends at no face has no travel time, so its place is kept with NaN and the
        // results still line up with `entering`.
        times.entering.push_back(end.face == section_face::none ? std::numeric_limits<double>::quiet_NaN()
                                                                : end.time);
    }
    std::vector<double> all;
    for (const release_point& start : release_points(flows, particles)) {
        const path_end end = track_path(flows, porosity, start.at, tracking::forward);
        // Here such a path counts as an infinite time instead, so that it enters the distribution
        // as a particle that never arrives and is not left out.
        all.push_back(end.face == section_face::none ? std::numeric_limits<double>::infinity() : end.time);
    }
    times.inflow = inflow_of(flows);
    // The porosity must be the one the paths were tracked with, or the mean and the identity would
    // describe different flows.
    const travel_time_distribution d = distribution_of(all, times.inflow, swept_area(flows), porosity);
    times.mean = d.mean;
    times.identity = d.identity;
    return times;
}

} // namespace aquifer2d::testing
