// Prints the figures of docs/accuracy.md, under the headings of its sections:
// the literal sweeps' heads against the direct solution of the same
// equations and against the series solution of the continuous problem, the
// grid-refinement studies of the default section and of a layered one, and
// what the budget's top face misses of the flow through the water table.
// tests/flow/accuracy_test.cpp checks them; both take them from
// tests/support/accuracy.hpp. Exits with 1, after saying why on standard
// error, if a solve fails or a budget has no single hinge.
#include "flow/darcy_flow.hpp"
#include "flow/grid.hpp"
#include "flow/relaxation.hpp"
#include "flow/section.hpp"
#include "support/accuracy.hpp"
#include "support/direct_solution.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace aquifer2d::testing {
namespace {

// Filled by run_study in main before the first figures are printed; the functions below take their
// swept and direct heads from it and rely on main's checks of it.
converged_study study;

void heading(const char* title)
{
    std::printf("\n## %s\n\n", title);
}

// Flushes the figures first, so that the message follows them when both streams go to one place.
// As it does not return, callers need no path of their own after a failed solve.
[[noreturn]] void fail(const char* what)
{
    std::fflush(stdout);
    std::fprintf(stderr, "aquifer2d_accuracy_report: %s\n", what);
    std::exit(1);
}

// Has to run before a budget's hinges[0] is read: with no hinge there is no such element, and with
// several the first alone would not describe the budget.
void need_one_hinge(const water_budget& budget, const char* of)
{
    if (budget.hinges.size() != 1) {
        std::fprintf(stderr, "aquifer2d_accuracy_report: %zu hinge lines in the budget of %s\n",
                     budget.hinges.size(), of);
        std::exit(1);
    }
}

void iteration_error_figures()
{
    heading("The iteration error");
    const iteration_error e = difference_to(study.swept, study.exact);
    const iteration_error loose = difference_to(study.looser, study.exact);
    // The same tail estimate is made from two starting values: the last sweep's largest
    // correction, set against the largest difference, and the tolerance, set against the sum of
    // the differences.
    const double estimate = study.tail(study.last_largest_correction);
    std::printf(
        "largest difference %.3g (estimate %.3g), sum %.4g (estimate %.4g); %d of %d cells differ in the "
        "third decimal; at three times the tolerance %.3g\n",
        e.largest, estimate, e.sum, study.tail(tolerance), third_decimal_differs(study.swept, study.exact),
        unknowns, loose.largest);
    std::printf("the largest difference at (%d, %d); root mean square %.3g\n", e.largest_i, e.largest_j,
                e.rms);

    const slowest_mode mode = slowest_mode_of(study);
    // r / (1 - r) is the sum of r + r^2 + r^3 and so on: what all further sweeps would add, as a
    // multiple of the last one, if each were r times the one before. At r = 0.99 it is 99, so a
    // small last correction can leave a much larger error.
    std::printf("%zu sweeps; rate of the late half %.6f, of the last sweep %.6f, r / (1 - r) = %.0f\n",
                study.sums.size(), mode.rate, study.contraction,
                study.contraction / (1.0 - study.contraction));
    // A rate of 0.99 prints as 1.000 %: the share of the sum that each sweep takes away.
    std::printf("the late half: sweeps %d..%d, each sweep's sum %.3f %% below the one before\n",
                mode.fit_first, mode.fit_last, 100.0 * (1.0 - mode.rate));

    heading("What the stopping rule leaves unsolved");
    // A symmetric and an antisymmetric part are orthogonal, so their sums of squares add up to
    // that of the whole error. Dividing by the number of cells before the root gives the root mean
    // square.
    std::printf(
        "symmetric part %.3g, antisymmetric part %.3g (root of the sum of squares over the %d cells), "
        "ratio %.1f; root mean square of the error %.3g\n",
        mode.symmetric, mode.antisymmetric, unknowns, mode.symmetric / mode.antisymmetric,
        std::sqrt((mode.symmetric * mode.symmetric + mode.antisymmetric * mode.antisymmetric) / unknowns));
    // The last two columns are both scaled to 1 at row 9, so that the error's shape over depth can
    // be compared with the sine directly, whatever the size of the error.
    std::printf("row | mean error, 1e-5 | relative to row 9 | sin(pi i / 19) / sin(9 pi / 19)\n");
    for (int i = first_row; i <= last_row; ++i) {
        std::printf("%d | %.4f | %.4f | %.4f\n", i, 1e5 * mode.row_mean[i], mode.relative[i], mode.sine[i]);
    }
    std::printf("largest departure from the sine %.4f\n", mode.largest_departure);
    std::printf("error of row 1, 1e-5, at columns");
    // The columns are mirror pairs about 50.5, each adding up to 101: 1 and 100, 10 and 91, 25 and
    // 76, 50 and 51. The list thus shows how far the error is from being the same on both sides.
    for (int j : {1, 10, 25, 50, 51, 76, 91, 100}) {
        std::printf(" %d: %.4f", j, 1e5 * error_at(study.swept, study.direct, first_row, j));
    }
    std::printf("\nrow 1 left over right %.5f, r^-49.5 %.5f; row 9 at the sides %.4g and %.4g\n", mode.tilt,
                mode.expected_tilt, error_at(study.swept, study.direct, last_row, first_column),
                error_at(study.swept, study.direct, last_row, last_column));
    // The reciprocal of the expected tilt printed above, so the power changes its sign from -49.5
    // to 49.5.
    std::printf("r^49.5 %.3f\n", 1.0 / mode.expected_tilt);
}

void budget_figures()
{
    heading("How it shows in the budget: IN - OUT and the hinge");
    const top_flow_lag lag = lag_of(study);
    std::printf("each column's top flow is larger by %.4g to %.4g\n", lag.least, lag.most);

    const imbalance_parts parts = imbalance_parts_of(study);
    // All four budgets are checked before the first of their hinges is printed, so a failure here
    // names the budget at fault.
    need_one_hinge(parts.swept, "the swept heads");
    need_one_hinge(parts.solved, "the direct solution");
    need_one_hinge(parts.with_symmetric, "the direct solution plus the symmetric part");
    need_one_hinge(parts.with_antisymmetric, "the direct solution plus the antisymmetric part");
    const water_budget& swept = parts.swept;
    const water_budget& solved = parts.solved;
    // The signed figures in brackets are swept minus direct, so a plus means that the swept heads
    // carry more.
    std::printf(
        "swept: IN - OUT %.6e (%.3f %%), residuals %.6e, hinge %.7f, recharge %.7f (%+.2g), discharge "
        "%.7f (%+.2g)\n",
        swept.imbalance, swept.percent_discrepancy, parts.residuals, swept.hinges[0], swept.recharge,
        swept.recharge - solved.recharge, swept.discharge, swept.discharge - solved.discharge);
    std::printf("direct: IN - OUT %.2g, hinge %.7f, recharge %.7f, discharge %.7f\n", solved.imbalance,
                solved.hinges[0], solved.recharge, solved.discharge);
    std::printf(
        "direct plus the symmetric part: IN - OUT %.6e, hinge %.7f; plus the antisymmetric part: IN - "
        "OUT %.2g, hinge %.7f\n",
        parts.with_symmetric.imbalance, parts.with_symmetric.hinges[0], parts.with_antisymmetric.imbalance,
        parts.with_antisymmetric.hinges[0]);
    std::printf("top flow, swept minus exact, 1e-5, at columns");
    for (int j : {1, 10, 25, 50, 51, 75, 90, 100}) {
        const auto at = static_cast<std::size_t>(j);
        // `top` is indexed by the column number itself, from 1, as the columns are named in the
        // output.
        std::printf(" %d: %.4f", j, 1e5 * (swept.top[at] - solved.top[at]));
    }
    std::printf("\ncolumns 50 and 51 exact %.5g and %.5g; stream function down the right side at depth 0.5 "
                "%.4e, 5.5 %.4e, 9.5 %g\n",
                solved.top[50], solved.top[51], parts.stream(top_row, last_column),
                parts.stream(5, last_column), parts.stream(last_row, last_column));
    // The extra flow is divided by the size of column 50's flow, not its signed value, so the
    // percentage keeps the sign of the extra whichever way that column flows.
    std::printf(
        "the hinge: columns 50 and 51 take in %.3g more, %.2f %% of their exact flows, over the rise %.4g "
        "of the exact flow between them: it moves by %.5f\n",
        lag.extra, 100.0 * lag.extra / std::fabs(solved.top[50]), lag.rise, lag.shift);

    // The same problem swept in the other direction, which tells what belongs to the order of the
    // sweep from what belongs to the stopping rule.
    const right_to_left_solve mirrored = sweep_right_to_left(study);
    if (!mirrored.converged) {
        fail("the sweeps from right to left did not converge");
    }
    need_one_hinge(mirrored.budget, "the heads swept from right to left");
    const water_budget& budget = mirrored.budget;
    // The tilt is taken right over left here, and left over right for the sweeps from left to
    // right, so that the two figures are each other's mirror image and can be compared as they
    // stand.
    std::printf("right to left: %d sweeps, IN - OUT %.6e, hinge %.7f, recharge %.7f, discharge %.7f; row 1 "
                "right over left %.5f\n",
                mirrored.sweeps, budget.imbalance, budget.hinges[0], budget.recharge, budget.discharge,
                mirrored.tilt);
    // The two differences are taken in opposite order: the imbalance as mirrored minus swept, the
    // hinge as swept minus mirrored, which is positive when the mirrored hinge has the smaller x.
    // Hinges at 50.2 and 50.1 would print as 0.1 further left.
    std::printf("right to left against left to right: IN - OUT larger by %.2g, the hinge %.2g further left\n",
                budget.imbalance - swept.imbalance, swept.hinges[0] - budget.hinges[0]);
}

void heads_against_the_series()
{
    heading("The heads against the series");
    const series_section at;
    const series_distance d = distance_to(study.swept, at);
    const water_budget budget = compute_budget(fixed_section(), view_of(study.swept));
    // The budget's recharge crosses the top face, half a cell below the water table, so this is
    // the series' flow to compare it with, not the flow through the top. The output calls this
    // depth 0.5 in fixed words, which agree with 0.5 * dy only while dy is 1.
    const double through_face = analytic_recharge(at, 0.5 * dy);
    std::printf("analytic: largest difference %.3g at (%d, %d), rms %.3g; %d of %d cells differ in the third "
                "decimal\n"
                "recharge %.9f, discharge %.9f; analytic through depth 0.5 %.9f, through the top %.9f\n",
                d.largest, d.largest_i, d.largest_j, d.rms, printed_apart_from_the_series(study.swept),
                unknowns, budget.recharge, budget.discharge, through_face, analytic_recharge(at, 0.0));

    const series_by_row rows = series_by_row_of(study);
    std::printf("row | largest difference from the series, 1e-3\n");
    for (int i = first_row; i <= last_row; ++i) {
        std::printf("%d | %.2f\n", i, 1e3 * rows.largest[i]);
    }
    std::printf(
        "columns 10 to 91: largest %.3g; exact discrete solution: largest %.3g, rms %.3g; at (9, %d) the "
        "exact discrete solution %.2g and the swept heads %.2g from the series\n",
        rows.away, rows.direct_largest, rows.direct_rms, last_column / 2, rows.direct_at_the_middle_base,
        rows.swept_at_the_middle_base);
    // How many times larger the grid's error is than the one left by stopping the sweeps: well
    // above 1, a tighter tolerance would bring the heads hardly nearer to the series.
    std::printf(
        "the exact discrete solution's largest difference from the series over the iteration error's: "
        "%.0f\n",
        rows.direct_largest / difference_to(study.swept, study.exact).largest);

    heading("The flow against the series");
    const water_budget solved = compute_budget(fixed_section(), view_of(study.direct));
    // Recharge and discharge are both measured against the one flow through the face. The ratio
    // less 1 is the relative difference, so 1.02 prints as +2 %.
    std::printf("against the series through depth 0.5: the swept heads' recharge %+.3e (%+.4f %%), discharge "
                "%+.4e (%+.4f %%); the exact discrete solution's %+.2e (%+.4f %%)\n",
                budget.recharge - through_face, 100.0 * (budget.recharge / through_face - 1.0),
                budget.discharge - through_face, 100.0 * (budget.discharge / through_face - 1.0),
                solved.recharge - through_face, 100.0 * (solved.recharge / through_face - 1.0));
    // The looser solution repeats the comparison, to show how the flows' distance from the series
    // depends on the tolerance.
    const water_budget loose = compute_budget(fixed_section(), view_of(study.looser));
    std::printf("at three times the tolerance: recharge %+.3g, discharge %+.3g from the series\n",
                loose.recharge - through_face, loose.discharge - through_face);

    const top_flow_against_the_series flows = top_flow_against_the_series_of(study);
    std::printf("top flow by column against the series, columns 1..10:");
    // The bound 10 is repeated in the words of both headings and in the list of columns below;
    // change them together.
    for (int j = first_column; j <= 10; ++j) {
        std::printf(" %+.2f %%", 100.0 * flows.relative[j]);
    }
    // The words say column 50 while the index is half of last_column, so the two agree only for a
    // section of 100 columns.
    std::printf("; column 50 %+.2f %%; in total %+.4f %%\nseries through depth 0.5 by column, 1..10 and 50:",
                100.0 * flows.relative[last_column / 2], 100.0 * flows.total);
    for (int j : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 50}) {
        std::printf(" %.5g", flows.series[j]);
    }
    std::printf("\n");
}

void shallow_current_figures()
{
    heading("The shallow current under the hinge");
    const series_section at;
    const shallow_current current = shallow_current_of(at);
    // One difference is given against two bases. With 1.25 through the top and 1 through the face,
    // the top carries 25 % more than the face, while 20 % of the top's flow never gets down to it.
    std::printf(
        "through depth 0 %.4f, through depth 0.5 %.4f: %.4f more, %.1f %% more, %.1f %% of the top's "
        "never reaches depth 0.5\n"
        "least psi at depth 0 %.4f, at depth 0.5 %.4f; psi(x, 0) equals the latter at x = %.4f and %.4f\n",
        current.through_top, current.through_face, current.through_top - current.through_face,
        100.0 * (current.through_top / current.through_face - 1.0),
        100.0 * (1.0 - current.through_face / current.through_top), current.least_at_the_top,
        current.least_at_the_face, current.leaves_from, current.enters_to);
    std::printf("x | psi(x, 0) | psi(x, 0.5) | flow through depth 0, per unit length | through depth 0.5\n");
    // Each x is evaluated at the water table and at the top face's depth, so a row shows what the
    // first half cell does to the flow at that place.
    for (double x : {1.0, 5.0, 20.0, 29.0, 40.0, 50.0}) {
        std::printf("%g | %.4f | %.4f | %.3f | %.3f\n", x, analytic_downflow(at, x, 0.0),
                    analytic_downflow(at, x, 0.5 * dy), downflow_per_length(at, x, 0.0),
                    downflow_per_length(at, x, 0.5 * dy));
    }
}

// The grids of the refinement studies: R odd keeps the unrefined grid's
// centres and faces, and R = 9 is as fine as the suite can afford under the
// sanitizers, where each solve is some thirty times slower.
const std::vector<int> refinements = {1, 3, 5, 7, 9};

// Returns the recharge of each grid, for the top face's figures.
std::vector<double> refinement_figures()
{
    heading("Refining the grid: the discretisation error and the top corners");
    // One entry for each grid, kept for the whole function: the order of a row needs the row
    // before, and the second table reads them all again.
    std::vector<refinement_error> errors(refinements.size());
    std::printf(
        "   R      largest          rms         away    at (1, 1)      nearest   orders (largest, rms, away, "
        "nearest)\n");
    for (std::size_t k = 0; k < refinements.size(); ++k) {
        errors[k] = refinement_error_of(refinements[k]);
        if (!errors[k].solved) {
            fail("the direct solver failed on a refined grid");
        }
        std::printf("%4d  %11.4e  %11.4e  %11.4e  %11.4e  %11.4e", refinements[k], errors[k].largest,
                    errors[k].rms, errors[k].away, errors[k].at_corner, errors[k].nearest);
        // An order compares two grids, so the first row has none. An error that falls from 0.09 at
        // R = 1 to 0.01 at R = 3 is of order 2: three times finer, nine times smaller.
        if (k > 0) {
            // Takes a pointer to a member, so that one expression serves all four measures of the
            // error.
            const auto order = [&](double refinement_error::*of) {
                return observed_order(errors[k - 1].*of, errors[k].*of, refinements[k - 1], refinements[k]);
            };
            std::printf("   %5.2f %5.2f %5.2f %5.2f", order(&refinement_error::largest),
                        order(&refinement_error::rms), order(&refinement_error::away),
                        order(&refinement_error::nearest));
        }
        std::printf("\n");
    }
    std::printf("   R   unknowns     recharge\n");
    std::vector<double> recharge;
    // The recharges are returned in the order of `refinements`; top_face_figures pairs the two by
    // position.
    for (std::size_t k = 0; k < refinements.size(); ++k) {
        std::printf("%4d  %9d  %.9f\n", refinements[k], errors[k].unknowns, errors[k].recharge);
        recharge.push_back(errors[k].recharge);
    }
    return recharge;
}

// Returns one solution for each entry of `refinements`, in that order, all of them solved, as a
// failure ends the program. Callers index both lists with the same k. `points` may be empty where
// only the recharge is wanted.
std::vector<refined_solution> solve_refined(const section_parameters& p,
                                            const std::vector<fixed_point>& points)
{
    std::vector<refined_solution> solutions;
    for (int refine : refinements) {
        solutions.push_back(refined_solution_of(p, refine, points));
        if (!solutions.back().solved) {
            fail("the direct solver failed on a refined grid");
        }
    }
    return solutions;
}

// Keeps the order of the solutions, and with it their match with `refinements`.
std::vector<double> recharge_of(const std::vector<refined_solution>& solutions)
{
    std::vector<double> recharge;
    for (const refined_solution& s : solutions) {
        recharge.push_back(s.recharge);
    }
    return recharge;
}

void layered_figures(const std::vector<refined_solution>& solutions)
{
    heading("Refining a layered section");
    // The command and the depths are fixed text; the solutions come from the caller, so a change
    // of the layered section has to be made here as well.
    std::printf("aquifer2d-flow --layer 3.5:6.5:10:0.1 --solver direct --refine R: interfaces at depths 3.5 "
                "and 6.5\n");
    // The titles have to follow the order of layered_points, since the values below are printed by
    // position, without names.
    std::printf("   R   unknowns       h(75, 3)       h(75, 4)   q_z(75, 3.5)       h(75, 8)   q_z(75, 1.5)  "
                " q_x(50.5, 5)       recharge\n");
    for (std::size_t k = 0; k < solutions.size(); ++k) {
        std::printf("%4d  %9d", refinements[k], solutions[k].unknowns);
        for (double value : solutions[k].values) {
            std::printf("  %13.10f", value);
        }
        std::printf("  %13.10f\n", solutions[k].recharge);
    }
    std::printf("observed orders from successive triples\n");
    // No exact value is known here, so an order takes three grids, whose differences cancel the
    // unknown limit, and starts at the third. For R = 1, 3, 5 an error in 1/R^2 makes the first
    // difference 12.5 times the second (8/9 against 16/225); an error in 1/R makes it 5 times.
    for (std::size_t k = 2; k < solutions.size(); ++k) {
        const int r1 = refinements[k - 2];
        const int r2 = refinements[k - 1];
        const int r3 = refinements[k];
        std::printf("%4d,%2d,%2d    ", r1, r2, r3);
        for (std::size_t point = 0; point < layered_points.size(); ++point) {
            std::printf("  %13.3f",
                        observed_order(solutions[k - 2].values[point], solutions[k - 1].values[point],
                                       solutions[k].values[point], r1, r2, r3));
        }
        std::printf("  %13.3f\n", observed_order(solutions[k - 2].recharge, solutions[k - 1].recharge,
                                                 solutions[k].recharge, r1, r2, r3));
    }
}

// A top the series solves: the rise with a relief on it.
struct series_top {
    // 0 leaves the plain rise, as the default section has it.
    double relief;
    double wavelength;
};

// What the top face carries against the limit its refinement approaches;
// where the series solves the section (`top` not null), against the series'
// flow through the water table, and the series' flow through the face's own
// depth against it, which the grid's own error alone separates from the top
// face. Returns the top face's shortfall at R = 1 and at the finest grid,
// against the series, or against the limit without one.
std::pair<double, double> top_face_figures(const char* options, const std::vector<double>& recharge,
                                           const series_top* top)
{
    const top_face_approach approach = top_face_approach_of(recharge, refinements);
    const series_section at;
    // The 0 without a series is only a filler: each later use of `series`, the divisions included,
    // stands behind a test of `top`.
    const double series = top ? series_recharge(at, top->relief, top->wavelength, 0.0) : 0.0;
    std::printf("aquifer2d-flow%s --solver direct --refine R\n", options);
    std::printf("   R     top face   order   less than the limit   R times that%s\n",
                top ? "   less than the series   R times that   series through the face   top face against it"
                    : "");
    for (std::size_t k = 0; k < recharge.size(); ++k) {
        std::printf("%4d  %11.7f", refinements[k], recharge[k]);
        // The approach's order is read from the third grid on, as three grids make one. The blanks
        // printed otherwise are as wide as the number, eight characters, and keep the columns in
        // line.
        if (k >= 2) {
            std::printf("   %5.3f", approach.order[k]);
        } else {
            std::printf("        ");
        }
        // The shortfall as a share of the limit: 0.98 of it is 2 % less. The column of R times
        // that stays level where the shortfall falls as 1/R, as 9 % at R = 1 and 3 % at R = 3 both
        // give 9 %.
        const double short_of_limit = 1.0 - recharge[k] / approach.limit;
        std::printf("   %17.2f %%   %10.1f %%", 100.0 * short_of_limit,
                    100.0 * refinements[k] * short_of_limit);
        if (top) {
            const double short_of_series = 1.0 - recharge[k] / series;
            // Refining by R brings the top face up to a depth of 0.5 / R, 0.1 at R = 5, so the
            // series is evaluated anew for each grid.
            const double through_face =
                series_recharge(at, top->relief, top->wavelength, 0.5 / refinements[k]);
            std::printf("   %20.2f %%   %10.1f %%   %23.7f   %+17.4f %%", 100.0 * short_of_series,
                        100.0 * refinements[k] * short_of_series, through_face,
                        100.0 * (recharge[k] / through_face - 1.0));
        }
        std::printf("\n");
    }
    // Needs at least three grids: with fewer, last - 2 would wrap around, being unsigned, and
    // there would be no order to print.
    const std::size_t last = recharge.size() - 1;
    std::printf("the limit %.7f, by Richardson at the order %.3f of R = %d, %d, %d", approach.limit,
                approach.order[last], refinements[last - 2], refinements[last - 1], refinements[last]);
    if (top) {
        std::printf("; the series through the water table %.4f, the limit %+.3f %% from it\n", series,
                    100.0 * (approach.limit / series - 1.0));
    } else {
        std::printf("; no series\n");
    }
    const double reference = top ? series : approach.limit;
    return {1.0 - recharge[0] / reference, 1.0 - recharge[last] / reference};
}

// The default and the layered recharges come from solves made earlier in the run; only the hilly
// section is solved here. Both lists must be in the order of `refinements`.
void water_table_figures(const std::vector<double>& default_recharge,
                         const std::vector<double>& layered_recharge)
{
    heading("What the top face misses");
    const series_top rising{0.0, 100.0};
    const series_top hilly{0.2, 20.0};
    // The elements of a braced list are evaluated from left to right, so the three tables are
    // printed in this order while their shortfalls are collected for the summary below.
    const std::pair<double, double> shortfall[] = {
        top_face_figures("", default_recharge, &rising),
        top_face_figures(" --relief 0.2 --wavelength 20", recharge_of(solve_refined(hilly_section(), {})),
                         &hilly),
        top_face_figures(" --layer 3.5:6.5:10:0.1", layered_recharge, nullptr),
    };
    // Where the hilly top's flow turns: through the water table, and through
    // the top face of R = 7, whose hinge lines the budget of that grid names.
    const series_section at;
    // The second depth is the top face's at R = 7: 0.5 / 7 is 1/14, about 0.071.
    for (const auto& [depth, words] :
         {std::pair{0.0, "the water table"}, std::pair{0.5 / 7.0, "depth 1/14"}}) {
        const series_top_flow flow = series_top_flow_of(at, hilly.relief, hilly.wavelength, depth);
        std::printf("the hilly series through %s carries %.4f and turns at %zu hinge lines, x =", words,
                    flow.recharge, flow.hinges.size());
        for (const double x : flow.hinges) {
            std::printf(" %.2f", x);
        }
        std::printf("\n");
    }
    // The smallest and largest shortfall over the three sections, first for R = 1 and then for the
    // finest grid, matching the first and second of each pair.
    const auto [coarse_least, coarse_most] =
        std::minmax({shortfall[0].first, shortfall[1].first, shortfall[2].first});
    const auto [fine_least, fine_most] =
        std::minmax({shortfall[0].second, shortfall[1].second, shortfall[2].second});
    std::printf(
        "the top face carries %.1f to %.1f %% less than the water table at R = 1, %.1f to %.1f %% at R = %d "
        "(against the series, the layered section against its limit)\n",
        100.0 * coarse_least, 100.0 * coarse_most, 100.0 * fine_least, 100.0 * fine_most, refinements.back());
}

void travel_time_figures()
{
    heading("Flow paths, travel times and the age of the water");
    // The default section's own figures (the sweeps' heads, as the program
    // prints them), then the identity by the particles' count on the
    // direct solution.
    std::printf("the identity's difference by the count of particles, the direct solution, porosity 0.3\n");
    std::printf("       K          mean      identity    difference   relative   K relative\n");
    // Only the number of particles changes from row to row, always on the unrefined grid, so the
    // change in the difference is due to the count alone.
    for (int particles : {100, 1000, 10000, 100000}) {
        const refined_travel_times t = travel_times_of(1, {}, particles);
        if (!t.solved) {
            fail("the direct solver failed on the default section");
        }
        const double relative = (t.mean - t.identity) / t.identity;
        // The last column is level when the difference falls as 1/K: 0.01 with 100 particles and
        // 0.001 with 1000 both give 1.
        std::printf("%8d  %12.6f  %12.6f  %12.4e  %9.3e  %9.4f\n", particles, t.mean, t.identity,
                    t.mean - t.identity, relative, relative * particles);
    }
    const std::vector<double> entering = {60.0, 70.0, 80.0, 90.0, 99.0};
    std::vector<refined_travel_times> by_grid;
    // A title takes 13 characters for each x, as does each time printed below it; change the two
    // widths together.
    std::printf("\ntravel times of the water entering the top at x, porosity 0.3, by refinement\n   R");
    for (double x : entering) {
        std::printf("    x = %-5g", x);
    }
    std::printf("   inflow\n");
    for (int refine : refinements) {
        // One particle is enough here, as only the times of the given entry points and the inflow
        // are read from the result, not the mean over the particles.
        by_grid.push_back(travel_times_of(refine, entering, 1));
        if (!by_grid.back().solved) {
            fail("the direct solver failed on a refined grid");
        }
        std::printf("%4d", refine);
        for (double t : by_grid.back().entering) {
            std::printf("  %11.6f", t);
        }
        std::printf("  %.6f\n", by_grid.back().inflow);
    }
    std::printf("orders from successive differences\n");
    // Written as k + 2 < size because size - 2 is unsigned and would wrap around with fewer than
    // two grids. Each row takes three successive grids, so five grids give three rows.
    for (std::size_t k = 0; k + 2 < by_grid.size(); ++k) {
        std::printf("%d, %d, %d", refinements[k], refinements[k + 1], refinements[k + 2]);
        for (std::size_t x = 0; x < entering.size(); ++x) {
            std::printf("  %11.2f", observed_order(by_grid[k].entering[x], by_grid[k + 1].entering[x],
                                                   by_grid[k + 2].entering[x], refinements[k],
                                                   refinements[k + 1], refinements[k + 2]));
        }
        std::printf("\n");
    }
}

} // namespace
} // namespace aquifer2d::testing

int main()
{
    using namespace aquifer2d::testing;
    // Has to come first: the figures down to the shallow current draw on the study it fills.
    run_study(study);
    // The last sweep's sum tells whether the sweeps ended by the tolerance; the figures on the
    // iteration error mean nothing for heads that were still on their way.
    if (!aquifer2d::converged(study.sums.back())) {
        fail("the literal sweeps did not converge");
    }
    // A failed factorisation shows only in the size of `exact`, which then does not hold a value
    // for each unknown. It is tested before the title is printed, so such a run leaves standard
    // output without a report.
    if (study.exact.size() != unknowns) {
        fail("the direct solution's factorisation failed");
    }
    std::printf("# The figures of docs/accuracy.md\n");
    iteration_error_figures();
    budget_figures();
    heads_against_the_series();
    shallow_current_figures();
    const std::vector<double> default_recharge = refinement_figures();
    // Solved once for two uses: the table of the layered section and, by its recharges, the
    // shortfall of the top face.
    const std::vector<refined_solution> layered = solve_refined(layered_section(), layered_points);
    layered_figures(layered);
    water_table_figures(default_recharge, recharge_of(layered));
    refinement_figures();
    travel_time_figures();
    return 0;
}
