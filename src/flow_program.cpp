#include "flow_program.hpp"

#include "flow/darcy_flow.hpp"
#include "flow/direct_solver.hpp"
#include "flow/grid.hpp"
#include "flow/relaxation.hpp"
#include "flow/section.hpp"
#include "flow/solution_error.hpp"
#include "flow/sweep_pipeline.hpp"
#include "output/fields.hpp"
#include "output/flow_report.hpp"
#include "output/progress_log.hpp"
#include "output/sink.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <numbers>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace aquifer2d {

namespace {

constexpr std::string_view program = "aquifer2d-flow";
constexpr std::string_view usage_line =
    "Usage: aquifer2d-flow [--field | --heads | --log] [--OPTION VALUE]... [--]\n";
constexpr std::string_view help_text =
    "Solves a cross-section of an anisotropic aquifer, by default that of\n"
    "aquifer2d with the same sweeps to the same heads, and prints what the\n"
    "heads mean as flow, at full precision.\n"
    "\n"
    "Output (one of):\n"
    "  (none)              the water budget: the flow through the top of each\n"
    "                      column, what enters and leaves through each boundary,\n"
    "                      IN - OUT, the percent discrepancy and every hinge line\n"
    "  --field             the flow field for plotting: head, Darcy flux and\n"
    "                      stream function, one line per cell and cell corner\n"
    "  --heads             the heads of rows 0..n, one line per row\n"
    "  --log               the progress line of every sweep, as aquifer2d writes it\n"
    "\n"
    "The section (defaults: aquifer2d's):\n"
    "  --kx X, --ky X      conductivity along and across rows (100, 1)\n"
    "  --columns N         length in columns, at unit spacing (100)\n"
    "  --rows N            solved rows below the prescribed top (9)\n"
    "  --refine R          every cell divided into R x R, R odd (1)\n"
    "  --top-step C        rise of the top head per unit length (0.0101)\n"
    "  --relief A          amplitude of a sinusoidal water table (0)\n"
    "  --wavelength L      its wavelength (100)\n"
    "\n"
    "The solver:\n"
    "  --solver sor        over-relaxed Gauss-Seidel sweeps (the default), with\n"
    "    --omega W         the relaxation factor, 0 < W < 2 (1.8)\n"
    "    --tolerance T     the stop below this sum of a sweep's corrections (0.0001)\n"
    "    --max-sweeps N    the most sweeps to run (1000000)\n"
    "  --solver direct     the exact solution of the same equations (sparse\n"
    "                      Cholesky factorisation)\n"
    "\n"
    "  --help              this text\n"
    "  --version           the version\n"
    "  --                  the end of the options\n"
    "\n"
    "Exit status: 0 on success, 1 when a write, the direct solver or memory failed,\n"
    "2 for a usage error, 3 when the sweeps reached --max-sweeps or stopped before\n"
    "the heads converged.\n";

// The most memory a run may ask for (see the manual page).
constexpr double memory_limit = 1024.0 * 1024.0 * 1024.0;
constexpr int default_max_sweeps = 1000000;
constexpr std::int64_t largest_count = 1000000; // columns, rows, refine

enum class mode { budget, field, heads, log, help, version };
enum class method { sor, direct };

struct request {
    mode output = mode::budget;
    method solver = method::sor;
    section_parameters section;
    int max_sweeps = default_max_sweeps;
};

// An argument as a message can show it on one line of plain text: bytes that
// are not printable ASCII as C escapes (a newline as \n, others in octal,
// \033 or \377), a backslash doubled.
std::string quoted(std::string_view text)
{
    std::string shown = "'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            shown += "\\\\";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte > 0x7e) {
            const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                  static_cast<char>('0' + ((byte >> 3) & 7)),
                                  static_cast<char>('0' + (byte & 7))};
            shown.append(octal, sizeof octal);
        } else {
            shown += c;
        }
    }
    return shown + "'";
}

// A usage error: one line saying what is wrong, then the usage line, in one
// write to the unbuffered stream.
bool refuse(sink& err, std::string_view what)
{
    write(err, std::string(program) + ": " + std::string(what) + "\n" + std::string(usage_line));
    return false;
}

std::string about(std::string_view option, std::string_view value, std::string_view problem)
{
    return "option " + std::string(option) + ": " + quoted(value) + " " + std::string(problem);
}

// The whole text a finite number in the C locale's syntax: no blanks, no
// sign but a leading minus, no hexadecimal, no infinity or NaN.
bool parse_real(std::string_view option, std::string_view text, double& value, sink& err)
{
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (text.empty() || ec == std::errc::invalid_argument || ptr != end ||
        (ec == std::errc{} && !std::isfinite(value))) {
        return refuse(err, about(option, text, "is not a finite number"));
    }
    if (ec == std::errc::result_out_of_range) {
        return refuse(err, about(option, text, "is out of the range of a double"));
    }
    return true;
}

// Decimal digits only, within [least, most].
bool parse_count(std::string_view option, std::string_view text, std::int64_t least, std::int64_t most,
                 int& value, sink& err)
{
    const char* const end = text.data() + text.size();
    std::int64_t parsed = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || ec == std::errc::invalid_argument || ptr != end) {
        return refuse(err, about(option, text, "is not a whole number"));
    }
    if (ec == std::errc::result_out_of_range || parsed < least || parsed > most) {
        return refuse(
            err, about(option, text,
                       "is out of range: from " + std::to_string(least) + " to " + std::to_string(most)));
    }
    value = static_cast<int>(parsed);
    return true;
}

bool positive(std::string_view option, std::string_view text, double value, sink& err)
{
    return value > 0.0 || refuse(err, about(option, text, "is not greater than 0"));
}

// One option that takes a value, and the value as given.
bool parse_value_option(std::string_view option, std::string_view text, request& r, sink& err)
{
    section_parameters& s = r.section;
    if (option == "--kx" || option == "--ky") {
        double& k = option == "--kx" ? s.kx : s.ky;
        return parse_real(option, text, k, err) && positive(option, text, k, err);
    }
    if (option == "--columns") {
        return parse_count(option, text, 2, largest_count, s.columns, err);
    }
    if (option == "--rows") {
        return parse_count(option, text, 1, largest_count, s.rows, err);
    }
    if (option == "--refine") {
        return parse_count(option, text, 1, largest_count, s.refine, err) &&
               (s.refine % 2 == 1 || refuse(err, about(option, text, "is not odd")));
    }
    if (option == "--top-step") {
        return parse_real(option, text, s.top_step, err);
    }
    if (option == "--relief") {
        return parse_real(option, text, s.relief, err) &&
               (s.relief >= 0.0 || refuse(err, about(option, text, "is negative")));
    }
    if (option == "--wavelength") {
        return parse_real(option, text, s.wavelength, err) && positive(option, text, s.wavelength, err);
    }
    if (option == "--omega") {
        return parse_real(option, text, s.omega, err) &&
               ((s.omega > 0.0 && s.omega < 2.0) ||
                refuse(err, about(option, text, "is not between 0 and 2")));
    }
    if (option == "--tolerance") {
        return parse_real(option, text, s.tolerance, err) && positive(option, text, s.tolerance, err);
    }
    if (option == "--max-sweeps") {
        return parse_count(option, text, 1, INT_MAX, r.max_sweeps, err);
    }
    if (text != "sor" && text != "direct") {
        return refuse(err, about(option, text, "is neither 'sor' nor 'direct'"));
    }
    r.solver = text == "sor" ? method::sor : method::direct; // --solver, the one option left
    return true;
}

constexpr std::string_view value_options[] = {"--kx",     "--ky",       "--columns",   "--rows",
                                              "--refine", "--top-step", "--relief",    "--wavelength",
                                              "--solver", "--omega",    "--tolerance", "--max-sweeps"};
constexpr std::string_view flag_options[] = {"--field", "--heads", "--log", "--help", "--version"};
constexpr std::string_view sor_options[] = {"--omega", "--tolerance", "--max-sweeps", "--log"};

template <std::size_t count>
int index_of(const std::string_view (&names)[count], std::string_view name)
{
    for (std::size_t k = 0; k < count; ++k) {
        if (names[k] == name) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

// Where an option's "given" mark is kept: the options that take a value,
// then the flags.
std::size_t given_slot(std::string_view option)
{
    const int value = index_of(value_options, option);
    return value >= 0 ? static_cast<std::size_t>(value)
                      : std::size(value_options) + static_cast<std::size_t>(index_of(flag_options, option));
}

// Memory a section needs, in bytes, estimated before anything is allocated:
// the grids and, for the field, the stream function on the corners; the
// direct solver also the matrix and its factor, whose fill per
// unknown grows with the logarithm of the unknowns, an estimate above every
// peak measured (docs/performance.md).
double memory_needed(const request& r)
{
    const auto m = static_cast<double>(grid_columns_of(r.section));
    const auto n = static_cast<double>(solved_rows_of(r.section));
    // The grid, the copy of it that further sweeps judge the error on, and
    // the corners.
    const double sweeps = 8.0 * (2.0 * (n + 2.0) * (m + 2.0) + (n + 1.0) * (m + 1.0));
    if (r.solver == method::sor) {
        return sweeps;
    }
    const double unknowns = n * m;
    return sweeps + unknowns * 42.0 * std::log2(std::max(unknowns, 2.0));
}

// Each value finite on its own can still overflow in the update: the
// weights are the conductivities times R squared, and a Gauss-Seidel sum
// adds four weighted heads, none larger than the top's largest.
double largest_head(const section_parameters& p)
{
    return std::fabs(p.top_step) * p.columns + p.relief;
}

bool within_doubles(const section_parameters& p)
{
    const double spacing = spacing_of(p);
    const double weights = 2.0 * (p.kx / (spacing * spacing)) + 2.0 * (p.ky / (spacing * spacing));
    return std::isfinite(4.0 * weights * largest_head(p));
}

// Nor may they fall short of a double's precision: a weight of fewer bits
// than a double's, or flows so small that a difference of the heads in their
// last places is no longer a normal double, would be solved and balanced by
// rounding alone.
bool above_underflow(const section_parameters& p)
{
    constexpr double unit = std::numeric_limits<double>::epsilon() / 2.0;
    constexpr double least_normal = std::numeric_limits<double>::min();
    const double spacing = spacing_of(p);
    const double k = std::min(p.kx, p.ky);
    const double head = largest_head(p);
    return k / (spacing * spacing) >= least_normal / unit && (head == 0.0 || k * unit * head >= least_normal);
}

// The sine's phase at the far end of the section, 2 pi x / wavelength.
bool phase_within_doubles(const section_parameters& p)
{
    return std::isfinite(2.0 * std::numbers::pi * p.columns / p.wavelength);
}

std::string mebibytes(double bytes)
{
    char text[fixed_field_room(1, 0)];
    char* end = put_fixed(text, bytes / (1024.0 * 1024.0), 1, 0);
    return std::string(text, end) + " MiB";
}

bool parse(std::span<const char* const> arguments, request& r, sink& err)
{
    bool given[std::size(value_options) + std::size(flag_options)] = {};
    bool options_end = false;
    int outputs = 0;
    int alone = 0; // --help and --version
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string_view argument = arguments[k];
        if (options_end || !argument.starts_with("-") || argument == "-") {
            return refuse(err, "unexpected argument " + quoted(argument));
        }
        if (argument == "--") {
            options_end = true;
            continue;
        }
        const int flag = index_of(flag_options, argument);
        const int value = index_of(value_options, argument);
        if (flag < 0 && value < 0) {
            return refuse(err, "unknown option " + quoted(argument));
        }
        bool& seen = given[given_slot(argument)];
        if (seen) {
            return refuse(err, "option " + std::string(argument) + " given twice");
        }
        seen = true;
        if (flag >= 0) {
            constexpr mode flags[] = {mode::field, mode::heads, mode::log, mode::help, mode::version};
            r.output = flags[flag];
            (r.output == mode::help || r.output == mode::version ? alone : outputs) += 1;
            continue;
        }
        if (k + 1 == arguments.size()) {
            return refuse(err, "option " + std::string(argument) + " needs a value");
        }
        if (!parse_value_option(argument, arguments[++k], r, err)) {
            return false;
        }
    }
    if (alone > 0 && arguments.size() > 1) {
        return refuse(err, "--help and --version take no other arguments");
    }
    if (outputs > 1) {
        return refuse(err, "--field, --heads and --log exclude each other");
    }
    if (r.solver == method::direct) {
        for (std::string_view option : sor_options) {
            if (given[given_slot(option)]) {
                return refuse(err, "option " + std::string(option) + " applies to --solver sor only");
            }
        }
    }
    if (alone == 0) {
        const double needed = memory_needed(r);
        if (needed > memory_limit) {
            return refuse(err, "--columns, --rows, --refine: a grid of " +
                                   std::to_string(grid_columns_of(r.section)) + " x " +
                                   std::to_string(solved_rows_of(r.section)) + " cells would need " +
                                   mebibytes(needed) + ", more than the limit of " + mebibytes(memory_limit));
        }
        if (!within_doubles(r.section)) {
            return refuse(err, "--kx, --ky, --refine, --top-step, --relief: the weighted sums of the heads "
                               "would overflow a double");
        }
        if (!above_underflow(r.section)) {
            return refuse(err, "--kx, --ky, --refine, --top-step, --relief: the weights or the flows would "
                               "fall below a double's precision");
        }
        if (!phase_within_doubles(r.section)) {
            return refuse(err, "--wavelength, --columns: the phase of the water table's sine would overflow "
                               "a double");
        }
    }
    return true;
}

// The largest share of the flow through the section that the heads' error
// may leave unknown for a budget, a field or the heads to be printed as
// those of the solved section.
constexpr double largest_error_share = 0.01;

// A solve's heads and what is known of their error.
struct solution {
    section_view heads;
    sweep_outcome outcome;
    std::vector<double> top_error; // by column, the most the top flow may be off
    double contraction;            // the sweeps' last contraction; NaN for the direct solve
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

// Solves the section and prints the chosen output once the heads are known
// to be the solution's; returns the exit status the solve leaves, before the
// streams are checked.
int solve_and_print(const request& r, sink& out, sink& err)
{
    const progress follow = r.output == mode::log ? logging_to(out) : no_progress;
    const bool fixed = r.solver == method::sor && is_fixed_problem(r.section);
    section_grid grid = make_section_grid(r.section);
    solution s{view_of(grid), {}, {}, std::numeric_limits<double>::quiet_NaN(), 0};
    if (r.solver == method::direct) {
        direct_refinement refinement{};
        if (!solve_direct(grid, refinement)) {
            write(err, std::string(program) + ": the direct solver could not factor the system\n");
            return 1;
        }
        s.outcome.converged = true;
        s.top_error = std::move(refinement.top_error);
        s.refinements = refinement.steps;
    } else {
        if (fixed) {
            // aquifer2d's own problem: its fast solve, to its heads, judged
            // by sweeps over a copy of them.
            init_problem();
            s.outcome = solve(follow, r.max_sweeps);
            std::copy(&head[0][0], &head[0][0] + grid_rows * grid_columns, grid.cells.begin());
        } else {
            s.outcome = solve_literal(grid, r.max_sweeps, follow);
        }
        if (!s.outcome.converged) {
            write(err, std::string(program) + ": no convergence in " + sweeps_text(s.outcome.sweeps) +
                           ": the last sum of corrections, " + shortest(s.outcome.last_sum) +
                           ", is not below the tolerance\n");
            return 3;
        }
    }
    if (!all_finite(s.heads)) {
        write(err, std::string(program) + ": the solved heads are not all finite numbers\n");
        return 1;
    }
    if (r.solver == method::sor) {
        sweep_error e = estimate_sweep_error(grid);
        s.top_error = std::move(e.top);
        s.contraction = e.contraction;
    }

    const water_budget budget = compute_budget(s.heads, s.top_error);
    const double flow = (budget.inflow + budget.outflow) / 2.0;
    const double error = total_error(s.top_error);
    if (!(error <= largest_error_share * flow)) {
        if (r.solver == method::sor) {
            write(err, std::string(program) + ": the sweeps stopped after " + sweeps_text(s.outcome.sweeps) +
                           ", before the heads converged: the flow through the top may still be off by " +
                           shortest(error) + ", against a flow of " + shortest(flow) + "\n");
            return 3;
        }
        write(err, std::string(program) + ": the direct solution is not exact enough: the flow through the " +
                       "top may be off by " + shortest(error) + ", against a flow of " + shortest(flow) +
                       "\n");
        return 1;
    }
    // Summed over the columns, the flows' own rounding adds to their error.
    const double summing = static_cast<double>(budget.top.size()) * std::numeric_limits<double>::epsilon() *
                           (budget.recharge + budget.discharge);
    if (r.solver == method::direct && !(std::fabs(budget.imbalance) <= error + summing)) {
        write(err, std::string(program) + ": the direct solution does not balance: IN - OUT is " +
                       shortest(budget.imbalance) + ", beyond the " + shortest(error + summing) +
                       " that its rounding can make\n");
        return 1;
    }

    if (r.output == mode::budget) {
        if (fixed) {
            print_budget(out, budget);
        } else {
            const solve_summary summary{r.solver == method::sor ? s.outcome.sweeps : 0,
                                        s.refinements,
                                        s.contraction,
                                        relative_residual(s.heads),
                                        error,
                                        flow};
            print_budget(out, budget, summary);
        }
    } else if (r.output == mode::field) {
        print_field(out, s.heads, budget, r.section.refine);
    } else if (r.output == mode::heads) {
        print_heads(out, s.heads);
    } else if (r.output == mode::log) {
        log_stop(out, s.outcome.sweeps, s.outcome.last_sum, r.section.tolerance);
    }
    return 0;
}

} // namespace

int run_flow(std::span<const char* const> arguments)
{
    sink out{stdout};
    sink err{stderr};
    request r;
    if (!parse(arguments, r, err)) {
        return 2;
    }
    int status = 0;
    switch (r.output) {
    case mode::help:
        write(out, usage_line);
        write(out, help_text);
        break;
    case mode::version:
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
