#include "flow_program.hpp"

#include "flow_options.hpp"

#include "flow/darcy_flow.hpp"
#include "flow/direct_solver.hpp"
#include "flow/grid.hpp"
#include "flow/particle_tracking.hpp"
#include "flow/relaxation.hpp"
#include "flow/section.hpp"
#include "flow/solution_error.hpp"
#include "flow/sweep_pipeline.hpp"
#include "flow/transform_solver.hpp"
#include "output/flow_report.hpp"
#include "output/path_report.hpp"
#include "output/progress_log.hpp"
#include "output/sink.hpp"
#include "output/sweep_meter.hpp"
#include "output/terminal.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aquifer2d {

namespace {

constexpr std::string_view program = flow_program_name;

// The largest share of the flow through the section that the heads' error
// may leave unknown for a budget, a field or the heads to be printed as
// those of the solved section.
constexpr double largest_error_share = 0.01;

// What a solve leaves besides the heads: how it ended, and how far its top
// flows may be from the exact solution's.
struct solve_result {
    solve_method method;
    sweep_outcome outcome;
    std::vector<double> top_error; // by column, the most the top flow may be off
    double boundary_error;         // the most the flows through the side and base heads may be off
    double contraction;            // the sweeps' last contraction; NaN for the direct solve
    bool at_rounding;              // the sweeps gone as far as doubles go
    int refinements;               // the direct solve's steps of refinement
};

std::string shortest(double value)
{
    char text[shortest_field_room];
    return {text, put_shortest(text, value)};
}

std::string sweeps_text(int sweeps)
{
    return std::to_string(sweeps) + (sweeps == 1 ? " sweep" : " sweeps");
}

solve_method method_of(row_transform t)
{
    switch (t) {
    case row_transform::sine:
        return solve_method::sine_transform;
    case row_transform::quarter_wave_cosine:
        return solve_method::quarter_wave_cosine_transform;
    case row_transform::quarter_wave_sine:
        return solve_method::quarter_wave_sine_transform;
    default:
        return solve_method::cosine_transform;
    }
}

// Whoever follows the sweeps: the log, if one is asked for, and on a
// terminal the line that shows their progress.
struct sweep_follower {
    progress log;
    sweep_meter* meter; // none when standard error is no terminal
    std::chrono::steady_clock::time_point start;
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

progress following(sweep_follower& follower)
{
    return {[](void* to, int first_sweep, std::span<const double> sums) {
                auto& f = *static_cast<sweep_follower*>(to);
                f.log.report(f.log.to, first_sweep, sums);
                if (f.meter != nullptr && !sums.empty()) {
                    show_sweep(*f.meter, first_sweep + static_cast<int>(sums.size()) - 1, sums.back(),
                               seconds_since(f.start));
                }
            },
            &follower};
}

// Solves the section exactly; returns whether the solve succeeded, and the
// method it took.
bool solve_exactly(const section& s, const section_view& heads, direct_refinement& refinement,
                   solve_method& method)
{
    // A section whose conductivities depend on depth only separates along
    // its rows: the transforms solve it exactly in a fraction of the
    // factorisation's time and memory.
    const std::optional<row_transform> transform =
        transform_solver_built() ? separating_transform(s) : std::nullopt;
    method = transform ? method_of(*transform) : solve_method::cholesky;
    return transform ? solve_by_transform(s, heads, refinement) : solve_direct(s, heads, refinement);
}

// The heads of a request's section: where they live, and what the solve
// left of them.
struct solved_section {
    bool fixed; // aquifer2d's own problem, solved by its fast passes in its own grid
    section_grid& grid;
    const section& s;
    section_view heads;
    solve_result result;
    double sweep_seconds; // the time the sweeps took
};

// Runs the sweeps, followed by the log if one is asked for and on a terminal
// by the progress line. Never inlined: its followers would stay on the
// stack under the direct solve too, whose stack the tests bound.
[[gnu::noinline]] sweep_outcome run_sweeps(const flow_request& r, solved_section& solved, sink& out,
                                           sink& err, std::chrono::steady_clock::time_point start)
{
    // Redirected, standard error takes no progress line, and the sweeps
    // run as they would unfollowed; nor does it when the log goes to a
    // terminal, which it shows sweep by sweep, and whose lines the progress
    // line would break into.
    const bool logged = r.output == flow_output::log;
    const bool shown = is_terminal(err.file) && !(logged && is_terminal(out.file));
    sweep_meter meter{&err, program, r.section.tolerance};
    meter.on_terminal = shown;
    sweep_follower follower{logged ? logging_to(out) : no_progress, shown ? &meter : nullptr, start};
    const progress follow = follower.meter != nullptr ? following(follower) : follower.log;
    // Cleared however the sweeps end, an exception among them, so that a
    // message after them starts on a line of its own.
    struct clearing {
        sweep_meter& meter;
        ~clearing() { clear_meter(meter); }
    } const cleared{meter};
    if (solved.fixed) {
        init_problem();
        return solve(follow, r.max_sweeps);
    }
    return solve_literal(solved.grid, r.max_sweeps, follow);
}

// Solves the section; returns 0, or the exit status of a solve that failed,
// said on `err`.
int solve_section(const flow_request& r, solved_section& solved, sink& out, sink& err)
{
    solve_result& result = solved.result;
    if (r.solver == flow_solver::direct) {
        direct_refinement refinement{};
        if (!solve_exactly(solved.s, solved.heads, refinement, result.method)) {
            write(err,
                  std::string(program) + (result.method == solve_method::cholesky
                                              ? ": the direct solver could not factor the system\n"
                                              : ": the direct solver could not solve the system's modes\n"));
            return 1;
        }
        result.outcome.converged = true;
        result.top_error = std::move(refinement.top_error);
        result.boundary_error = refinement.boundary_error;
        result.refinements = refinement.steps;
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    result.outcome = run_sweeps(r, solved, out, err, start);
    if (!result.outcome.converged) {
        write(err, std::string(program) + ": no convergence in " + sweeps_text(result.outcome.sweeps) +
                       ": the last sum of corrections, " + shortest(result.outcome.last_sum) +
                       ", is not below the tolerance\n");
        return 3;
    }
    // Each column's error is the larger of the estimate from further
    // sweeps and what the cells under it leave unbalanced: the estimate can
    // miss a slow mode that the first further sweeps hardly move, and the
    // residuals cannot.
    sweep_error e = estimate_sweep_error(solved.s, {r.section.omega, r.section.tolerance}, solved.heads);
    const std::vector<double> residuals = column_residuals(solved.s, solved.heads);
    for (std::size_t j = first_column; j < e.top.size(); ++j) {
        e.top[j] = std::max(e.top[j], residuals[j]);
    }
    result.top_error = std::move(e.top);
    result.boundary_error = e.boundaries;
    if (solved.s.left.prescribed || solved.s.right.prescribed || solved.s.base.prescribed) {
        // What all the cells leave unbalanced bounds what the side and base
        // heads take in the same way.
        result.boundary_error = std::max(result.boundary_error, total_residual(solved.s, solved.heads));
    }
    result.contraction = e.contraction;
    result.at_rounding = e.at_rounding;
    solved.sweep_seconds = seconds_since(start);
    return 0;
}

// The most the flows through all the boundaries may be off, together.
double flow_error(const solve_result& result)
{
    return total_error(result.top_error) + result.boundary_error;
}

// Whether the heads the solver left are the solution's, by their budget;
// returns 0, or the exit status of heads that are not, said on `err`.
int judge(flow_solver solver, const solved_section& solved, const water_budget& budget, sink& err)
{
    // What the rounding of the heads and the summing of the flows can
    // leave, which no solution in doubles avoids: below it the error of a
    // section through which nothing flows is no error. Where something
    // flows, a rounding beyond a share of it leaves flows no digit of which
    // can be trusted (conductances too far apart, heads too large beside
    // their differences), however exact the heads.
    const section& s = solved.s;
    const double faces = 2.0 * (static_cast<double>(s.columns) + s.solved_rows);
    const double rounding = total_error(top_flow_rounding(s, solved.heads)) +
                            head_face_rounding(s, solved.heads) +
                            faces * std::numeric_limits<double>::epsilon() * (budget.inflow + budget.outflow);
    const double flow = (budget.inflow + budget.outflow) / 2.0;
    const double error = flow_error(solved.result);
    // The error of heads right to their rounding is that rounding and a last
    // correction no larger, where a direct solve's refinement stops.
    const bool small = std::isfinite(flow) &&
                       (error <= largest_error_share * flow || (flows_nothing(s) && error <= 2.0 * rounding));
    if (!small && std::isfinite(flow) && 2.0 * rounding > largest_error_share * flow) {
        write(err, std::string(program) + ": the flows may be off by " + shortest(error) +
                       ", against a flow of " + shortest(flow) +
                       ": the rounding of the heads in doubles alone leaves " + shortest(2.0 * rounding) +
                       " (conductances too far apart, or heads too large beside their differences)\n");
        return 1;
    }
    if (solver == flow_solver::sor && !small) {
        const std::string why = std::isinf(error)
                                    ? "the further sweeps do not contract"
                                    : "the flows through the boundaries may still be off by " +
                                          shortest(error) + ", against a flow of " + shortest(flow);
        write(err, std::string(program) + ": the sweeps stopped after " +
                       sweeps_text(solved.result.outcome.sweeps) + ", before the heads converged: " + why +
                       " (--solver direct solves the same equations exactly)\n");
        return 3;
    }
    if (solver == flow_solver::direct && !small) {
        write(err, std::string(program) + ": the direct solution's flows may be off by " + shortest(error) +
                       ", more than " + shortest(100.0 * largest_error_share) + " % of the flow, " +
                       shortest(flow) + "\n");
        return 1;
    }
    // The direct solution balances to what rounding can leave, or it is not
    // the solution.
    if (solver == flow_solver::direct && !(std::fabs(budget.imbalance) <= rounding)) {
        write(err, std::string(program) +
                       ": the direct solution does not balance to its rounding: IN - OUT is " +
                       shortest(budget.imbalance) + ", beyond the " + shortest(rounding) +
                       " that rounding can leave\n");
        return 1;
    }
    return 0;
}

// Sweeps that updated this many cells, sweep by sweep, are long enough for
// the hint that the direct solve is there: a count rather than a time, so
// that whether a run says it depends on neither the machine nor its load.
constexpr double long_sweeps_cells = 1e8;

// The seconds a direct solve of the section takes, if its heads are those
// the direct solve's own run would print; none if not, or if the memory
// for it could not be had, which the hint, an aside, does not fail the run
// for.
std::optional<double> timed_direct_solve(const section_parameters& p, const solved_section& solved)
{
    try {
        section_grid grid = make_section_grid(p);
        direct_refinement refinement{};
        solved_section exact{false, grid, grid, view_of(grid), solved.result, 0.0};
        const auto start = std::chrono::steady_clock::now();
        if (!solve_exactly(grid, exact.heads, refinement, exact.result.method)) {
            return std::nullopt;
        }
        const double seconds = seconds_since(start);
        exact.result.top_error = std::move(refinement.top_error);
        exact.result.boundary_error = refinement.boundary_error;
        sink unread{nullptr};
        if (!all_finite(exact.heads) ||
            judge(flow_solver::direct, exact, compute_budget(grid, exact.heads, exact.result.top_error),
                  unread) != 0) {
            return std::nullopt;
        }
        return seconds;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// After long sweeps, says once that the direct solve solves the same
// equations exactly, and how much faster this run found it: timed on the
// same section, where the memory limit holds its solve beside the sweeps'
// grid (else it says nothing, as it would not measure). Never inlined: its
// grid would stay on the stack under every solve, whose stack the tests
// bound.
[[gnu::noinline]] void hint_direct_solve(const flow_request& r, const solved_section& solved, sink& err)
{
    const double cells = static_cast<double>(solved.s.columns) * solved.s.solved_rows;
    // The log studies the sweeps themselves, and excludes the direct solve.
    if (solved.fixed || r.solver != flow_solver::sor || r.output == flow_output::log ||
        solved.result.outcome.sweeps * cells < long_sweeps_cells) {
        return;
    }
    if (memory_needed(r, flow_solver::sor) + memory_needed(r, flow_solver::direct) > flow_memory_limit) {
        return;
    }
    const std::optional<double> timed = timed_direct_solve(r.section, solved);
    if (!timed) {
        return;
    }
    const double direct_seconds = *timed;
    const double ratio = solved.sweep_seconds / direct_seconds;
    char text[200];
    if (ratio >= 2.0) {
        std::snprintf(text, sizeof text,
                      ": --solver direct solves these equations exactly, here in %.2g s: %.*f times as fast "
                      "as the sweeps' %.3g s\n",
                      direct_seconds, ratio < 9.95 ? 1 : 0, ratio, solved.sweep_seconds);
    } else {
        std::snprintf(text, sizeof text,
                      ": --solver direct solves these equations exactly, here in %.2g s against the sweeps' "
                      "%.3g s\n",
                      direct_seconds, solved.sweep_seconds);
    }
    write(err, std::string(program) + text);
}

// A sinusoidal water table drives local flow systems that decay with depth
// over wavelength / (2 pi sqrt(kx / kz)), kx / kz that of the cells under
// the top; fewer than about three rows over that depth do not resolve them,
// which the run says before it solves.
void warn_unresolved_relief(const section_parameters& p, const section& s, sink& err)
{
    if (p.relief == 0.0 || p.recharge || !p.water_table.empty()) {
        return;
    }
    double anisotropy = s.uniform ? s.kx / s.ky : 0.0;
    for (int j = first_column; j <= s.columns && !s.uniform; ++j) {
        const std::size_t cell = s.face(first_row, j);
        anisotropy = std::max(anisotropy, s.cell_kx[cell] / s.cell_kz[cell]);
    }
    constexpr double least_rows = 3.0;
    const double decay = p.wavelength / (2.0 * std::numbers::pi * std::sqrt(anisotropy));
    if (decay / s.dy < least_rows) {
        char text[200];
        std::snprintf(text, sizeof text,
                      ": warning: the relief's local flow systems decay over a depth of %.2g, %.2g rows of "
                      "the grid: too few to resolve them (about %.0f are needed; --refine)\n",
                      decay, decay / s.dy, least_rows);
        write(err, std::string(program) + text);
    }
}

// A layer or a zone that holds no cell's centre changes nothing: most
// likely a depth or an x in another unit than --dx and --dz. One whose edge
// lies on a line of unrefined cells' centres takes half of those cells'
// refined rows or columns, so that its edge moves with --refine; an edge
// on a face stays. The run says either before it solves.
void warn_of_zones(const section_parameters& p, const section& s, sink& err)
{
    const int first = s.recharged ? first_row : top_row;
    const double base = (p.rows + 0.5) * p.dz;
    const double right = s.left_side + s.columns * s.dx;
    // Within the section and on a centre of the unrefined grid, x = j dx,
    // depth i dz, to the rounding of the centres and of the quotient: 0.3 is
    // column 3's centre at dx = 0.1, though 3 times 0.1 rounds above it.
    const auto on_centre = [](double bound, double low, double high, double spacing) {
        const double q = bound / spacing;
        return bound > low && bound < high &&
               std::fabs(q - std::round(q)) <= 8.0 * std::numeric_limits<double>::epsilon() * std::fabs(q);
    };
    for (const conductivity_zone& z : p.zones) {
        bool across = false;
        for (int j = first_column; j <= s.columns && !across; ++j) {
            across = z.left <= s.x(j) && s.x(j) < z.right;
        }
        bool down = false;
        for (int i = first; i <= s.solved_rows && !down; ++i) {
            down = z.top <= s.depth(i) && s.depth(i) < z.bottom;
        }
        const bool moves = on_centre(z.left, s.left_side, right, p.dx) ||
                           on_centre(z.right, s.left_side, right, p.dx) ||
                           on_centre(z.top, 0.0, base, p.dz) || on_centre(z.bottom, 0.0, base, p.dz);
        if (across && down && !moves) {
            continue;
        }
        const bool layer = std::isinf(z.left);
        std::string text = std::string(program) + ": warning: " + (layer ? "--layer " : "--zone ");
        for (double value : {z.left, z.right, z.top, z.bottom, z.kx}) {
            text += layer && std::isinf(value) ? "" : shortest(value) + ":";
        }
        text += shortest(z.kz);
        write(err, text + (!(across && down) ? " holds no cell's centre and changes nothing\n"
                                             : " has an edge on a line of cells' centres, which moves with "
                                               "--refine; an edge halfway between centres stays\n"));
    }
}

// The paths of the request's particles, each printed as it is tracked.
void print_paths(const flow_request& r, const face_flows& flows, sink& out)
{
    const std::vector<release_point> starts = release_points(flows, r.particles);
    const double porosity = *r.porosity;
    print_tracking_header(out, "--paths", flows, r.section.refine, porosity, static_cast<int>(starts.size()),
                          inflow_of(flows));
    print_paths_columns(out);
    std::vector<path_point> points;
    int path = 0;
    for (const release_point& start : starts) {
        const path_end end = track_path(flows, porosity, start.at, tracking::forward, &points);
        print_path(out, ++path, points, end.face);
    }
}

// The age of every cell, and the distribution of the request's particles'
// travel times.
void print_ages(const flow_request& r, const face_flows& flows, sink& out)
{
    const double porosity = *r.porosity;
    const std::vector<release_point> starts = release_points(flows, r.particles);
    std::vector<particle_trip> trips;
    std::vector<double> times;
    trips.reserve(starts.size());
    times.reserve(starts.size());
    for (const release_point& start : starts) {
        const path_end end = track_path(flows, porosity, start.at, tracking::forward);
        const double time =
            end.face == section_face::none ? std::numeric_limits<double>::infinity() : end.time;
        trips.push_back({x_of(flows, start.at), depth_of(flows, start.at), x_of(flows, end.at),
                         depth_of(flows, end.at), time, end.face});
        times.push_back(time);
    }
    const double inflow = inflow_of(flows);
    print_tracking_header(out, "--ages", flows, r.section.refine, porosity, static_cast<int>(starts.size()),
                          inflow);
    print_ages(out, flows, cell_ages(flows, porosity),
               distribution_of(times, inflow, swept_area(flows), porosity), trips);
}

// Solves the section, judges the heads and computes what the output shows,
// then prints it once the heads are known to be the solution's; returns the
// exit status the run leaves, before the streams are checked.
int solve_and_print(const flow_request& r, sink& out, sink& err)
{
    const bool fixed = r.solver == flow_solver::sor && is_fixed_problem(r.section);
    section_grid grid = fixed ? section_grid{} : make_section_grid(r.section);
    solved_section solved{
        fixed,
        grid,
        fixed ? fixed_section() : grid,
        fixed ? view_of(head) : view_of(grid),
        {solve_method::sweeps, {}, {}, 0.0, std::numeric_limits<double>::quiet_NaN(), false, 0},
        0.0};

    warn_unresolved_relief(r.section, solved.s, err);
    warn_of_zones(r.section, solved.s, err);
    if (const int status = solve_section(r, solved, out, err); status != 0) {
        return status;
    }
    if (!all_finite(solved.heads)) {
        write(err, std::string(program) + ": the solved heads are not all finite numbers\n");
        return 1;
    }
    const water_budget budget = compute_budget(solved.s, solved.heads, solved.result.top_error);
    if (const int status = judge(r.solver, solved, budget, err); status != 0) {
        return status;
    }

    const bool tracked = r.output == flow_output::paths || r.output == flow_output::ages;
    const face_flows flows = tracked ? compute_face_flows(solved.s, solved.heads) : face_flows{};
    if (tracked && !times_within_doubles(flows, *r.porosity)) {
        write(err, std::string(program) + ": the water's travel times through these flows would leave a "
                                          "double's range, and are not printed\n");
        return 1;
    }

    const solve_result& result = solved.result;
    if (r.output == flow_output::budget && fixed) {
        print_budget(out, budget);
    } else if (r.output == flow_output::budget) {
        const solve_summary summary{.method = result.method,
                                    .sweeps = r.solver == flow_solver::sor ? result.outcome.sweeps : 0,
                                    .refinements = result.refinements,
                                    .contraction = result.contraction,
                                    .at_rounding = result.at_rounding,
                                    .relative_residual = relative_residual(solved.s, solved.heads),
                                    .flow_error = flow_error(result),
                                    .flow = (budget.inflow + budget.outflow) / 2.0};
        print_budget(out, solved.s, budget, summary);
    } else if (r.output == flow_output::field) {
        print_field(out, compute_field(solved.s, solved.heads), budget, r.section.refine);
    } else if (r.output == flow_output::paths) {
        print_paths(r, flows, out);
    } else if (r.output == flow_output::ages) {
        print_ages(r, flows, out);
    } else if (r.output == flow_output::heads) {
        print_heads(out, solved.s, solved.heads);
    } else if (r.output == flow_output::log) {
        log_stop(out, result.outcome.sweeps, result.outcome.last_sum, r.section.tolerance);
    }
    hint_direct_solve(r, solved, err);
    return 0;
}

} // namespace

int run_flow(std::span<const char* const> arguments)
{
    sink out{stdout};
    sink err{stderr};
    flow_request r;
    if (!parse_flow_arguments(arguments, r, err)) {
        return 2;
    }
    int status = 0;
    switch (r.output) {
    case flow_output::help:
        write_flow_help(out);
        break;
    case flow_output::version:
        write(out, program);
        write(out, " " AQUIFER2D_VERSION "\n");
        break;
    default:
        // The estimate keeps a section within the limit, not within what
        // the machine has free at the moment.
        try {
            status = solve_and_print(r, out, err);
        } catch (const std::bad_alloc&) {
            write(err, program);
            write(err, ": out of memory for this section\n");
            status = 1;
        }
        break;
    }
    const int written = finish(out, err, program);
    if (written != 0 && status != 0) {
        // The write error's status stands for the run, which had failed
        // already: both are said.
        write(err, std::string(program) + ": exit status " + std::to_string(written) +
                       " for the write error; the run itself had ended with status " +
                       std::to_string(status) + "\n");
    }
    return written != 0 ? written : status;
}

} // namespace aquifer2d
