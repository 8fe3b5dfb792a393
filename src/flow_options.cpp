#include "flow_options.hpp"

#include "flow/transform_solver.hpp"
#include "output/fields.hpp"
#include "site_files.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>

namespace aquifer2d {

namespace {

constexpr std::string_view usage_line =
    "Usage: aquifer2d-flow [--field | --heads | --log | --paths K | --ages]\n"
    "                     [--OPTION VALUE]... [--]\n";

constexpr std::int64_t largest_count = 1000000; // columns, rows, refine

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

// A usage error: one line saying what is wrong, then the usage, in one
// write to the unbuffered stream.
bool refuse(sink& err, std::string_view what)
{
    write(err, std::string(flow_program_name) + ": " + std::string(what) + "\n" + std::string(usage_line));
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
    // A zero without its sign: -0 means what 0 does in every option, and
    // would be printed as given.
    value = value == 0.0 ? 0.0 : value;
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

bool positive_real(std::string_view option, std::string_view text, double& value, sink& err)
{
    return parse_real(option, text, value, err) && positive(option, text, value, err);
}

bool optional_real(std::string_view option, std::string_view text, std::optional<double>& value, sink& err)
{
    double parsed = 0.0;
    if (!parse_real(option, text, parsed, err)) {
        return false;
    }
    value = parsed;
    return true;
}

// A zone's numbers, `count` of them between colons, each finite; the two
// conductivities last, each greater than 0, and each span from its first
// number to a greater one.
bool parse_zone(std::string_view option, std::string_view text, int count, conductivity_zone& zone, sink& err)
{
    double values[6] = {};
    std::string_view rest = text;
    for (int k = 0; k < count; ++k) {
        const std::size_t colon = rest.find(':');
        if ((colon == std::string_view::npos) != (k == count - 1)) {
            return refuse(err, about(option, text,
                                     "is not " + std::string(count == 4 ? "TOP:BOTTOM:KX:KZ"
                                                                        : "LEFT:RIGHT:TOP:BOTTOM:KX:KZ")));
        }
        const std::string_view part = rest.substr(0, colon);
        const char* const end = part.data() + part.size();
        const auto [ptr, ec] = std::from_chars(part.data(), end, values[k], std::chars_format::general);
        if (part.empty() || ec != std::errc{} || ptr != end || !std::isfinite(values[k])) {
            return refuse(err, about(option, text, "has " + quoted(part) + ", not a finite number"));
        }
        values[k] = values[k] == 0.0 ? 0.0 : values[k]; // as parse_real reads -0
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    constexpr double everywhere = std::numeric_limits<double>::infinity();
    zone = count == 4 ? conductivity_zone{-everywhere, everywhere, values[0], values[1], values[2], values[3]}
                      : conductivity_zone{values[0], values[1], values[2], values[3], values[4], values[5]};
    if (!(zone.left < zone.right && zone.top < zone.bottom)) {
        return refuse(err, about(option, text, "spans nothing: each end must exceed its start"));
    }
    if (!(zone.kx > 0.0 && zone.kz > 0.0)) {
        return refuse(err, about(option, text, "has a conductivity not greater than 0"));
    }
    return true;
}

// How an option takes part: as the output, alone (--help, --version), or
// with a value.
enum class option_kind { output, alone, value };

// What an option may be given with: once, or any number of times, and by
// its name alone or by another as well.
struct option_use {
    bool sweeps_only = false; // only the sweeps use it
    bool repeatable = false;  // each use adds to the ones before
    bool output = false;      // an output with a value of its own
    std::string_view alias = {};
};

// One option: its name, how it takes part, the name of its value in the
// help, its help (lines after the first indented under it), how it may be
// used, and what it sets from its value.
struct option {
    std::string_view name;
    option_kind kind;
    std::string_view value_name;
    std::string_view help;
    option_use use;
    bool (*apply)(flow_request& r, std::string_view name, std::string_view text, sink& err);
};

// The help's headings, each before the first option of its group.
struct heading {
    std::string_view before; // the option it comes before
    std::string_view text;
};

using option_name = std::string_view;

constexpr option options[] = {
    {"--field",
     option_kind::output,
     "",
     "the flow field for plotting: head, Darcy flux and\nstream function, one line per cell and cell corner",
     {},
     [](flow_request& r, option_name, std::string_view, sink&) {
         r.output = flow_output::field;
         return true;
     }},
    {"--heads",
     option_kind::output,
     "",
     "the heads of rows 0..n, one line per row",
     {},
     [](flow_request& r, option_name, std::string_view, sink&) {
         r.output = flow_output::heads;
         return true;
     }},
    {"--log",
     option_kind::output,
     "",
     "the progress line of every sweep, as aquifer2d writes it,\nthen a line saying where the sweeps stopped",
     {.sweeps_only = true},
     [](flow_request& r, option_name, std::string_view, sink&) {
         r.output = flow_output::log;
         return true;
     }},
    {"--paths",
     option_kind::value,
     "K",
     "K flow paths from where water enters, spaced by equal\nflow: the point and time of each face they "
     "cross, and\n"
     "the boundary they leave through; with --ages, the\nparticles of its distribution (10000)",
     {.output = true},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         r.output = r.output == flow_output::ages ? r.output : flow_output::paths;
         return parse_count(name, text, 1, largest_count, r.particles, err);
     }},
    {"--ages",
     option_kind::output,
     "",
     "the age of the water at every cell's centre, tracked\nback to where it entered, and the distribution "
     "of\n"
     "travel times through the section",
     {},
     [](flow_request& r, option_name, std::string_view, sink&) {
         r.output = flow_output::ages;
         return true;
     }},
    {"--porosity",
     option_kind::value,
     "N",
     "the effective porosity, 0 < N <= 1, which --paths and\n--ages need for their times",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         double porosity = 0.0;
         if (!parse_real(name, text, porosity, err)) {
             return false;
         }
         if (!(porosity > 0.0 && porosity <= 1.0)) {
             return refuse(err, about(name, text, "is not greater than 0 and at most 1"));
         }
         r.porosity = porosity;
         return true;
     }},
    {"--kx",
     option_kind::value,
     "X",
     "conductivity along rows (100)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return positive_real(name, text, r.section.kx, err);
     }},
    {"--ky",
     option_kind::value,
     "X",
     "conductivity across rows (1); --kz is the same",
     {.alias = "--kz"},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return positive_real(name, text, r.section.ky, err);
     }},
    {"--columns",
     option_kind::value,
     "N",
     "length in columns (100)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return parse_count(name, text, 2, largest_count, r.section.columns, err);
     }},
    {"--rows",
     option_kind::value,
     "N",
     "solved rows below the top row (9)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return parse_count(name, text, 1, largest_count, r.section.rows, err);
     }},
    {"--dx",
     option_kind::value,
     "L",
     "width of a column, in the unit of every length (1)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return positive_real(name, text, r.section.dx, err);
     }},
    {"--dz",
     option_kind::value,
     "L",
     "height of a row (1)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return positive_real(name, text, r.section.dz, err);
     }},
    {"--refine",
     option_kind::value,
     "R",
     "every cell divided into R x R, R odd (1)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return parse_count(name, text, 1, largest_count - 1, r.section.refine, err) &&
                (r.section.refine % 2 == 1 || refuse(err, about(name, text, "is not odd")));
     }},
    {"--layer",
     option_kind::value,
     "T:B:KX:KZ",
     "conductivities KX, KZ for the cells whose centre lies\nat depth T to B (B excluded); repeatable, a "
     "later\n"
     "--layer or --zone over an earlier one",
     {.repeatable = true},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         conductivity_zone zone{};
         if (!parse_zone(name, text, 4, zone, err)) {
             return false;
         }
         r.section.zones.push_back(zone);
         return true;
     }},
    {"--zone",
     option_kind::value,
     "L:R:T:B:KX:KZ",
     "the same for those also at x = L to R (R excluded):\na lens; repeatable",
     {.repeatable = true},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         conductivity_zone zone{};
         if (!parse_zone(name, text, 6, zone, err)) {
             return false;
         }
         r.section.zones.push_back(zone);
         return true;
     }},
    {"--conductivity",
     option_kind::value,
     "FILE",
     "\"kx kz\" for every cell, a line per row from the top\nrow down, in place of --kx and --ky; refined "
     "cells\n"
     "take their cell's",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         r.conductivity_file = text;
         return !text.empty() || refuse(err, about(name, text, "is not a file name"));
     }},
    {"--top-step",
     option_kind::value,
     "C",
     "rise of the top head per unit length (0.0101)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return parse_real(name, text, r.section.top_step, err);
     }},
    {"--relief",
     option_kind::value,
     "A",
     "amplitude of a sinusoidal water table on it (0)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return parse_real(name, text, r.section.relief, err) &&
                (r.section.relief >= 0.0 || refuse(err, about(name, text, "is negative")));
     }},
    {"--wavelength",
     option_kind::value,
     "L",
     "its wavelength (100)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return positive_real(name, text, r.section.wavelength, err);
     }},
    {"--top-file",
     option_kind::value,
     "FILE",
     "a measured water table instead: \"x head\" lines, x\nincreasing, read linearly at the columns' centres",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         r.top_file = text;
         return !text.empty() || refuse(err, about(name, text, "is not a file name"));
     }},
    {"--recharge",
     option_kind::value,
     "N",
     "a flux N per unit length into the top instead of\nheads (0: a closed top)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return optional_real(name, text, r.section.recharge, err);
     }},
    {"--left-head",
     option_kind::value,
     "H",
     "the head H on the left side (closed)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return optional_real(name, text, r.section.left_head, err);
     }},
    {"--right-head",
     option_kind::value,
     "H",
     "the head H on the right side (closed)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return optional_real(name, text, r.section.right_head, err);
     }},
    {"--base-head",
     option_kind::value,
     "H",
     "the head H on the base (closed)",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return optional_real(name, text, r.section.base_head, err);
     }},
    {"--solver",
     option_kind::value,
     "NAME",
     "direct, the exact solution of the equations (transforms\n"
     "along the rows where the conductivities depend on depth\n"
     "only, else a sparse Cholesky factorisation), the default;\n"
     "or sor, the over-relaxed Gauss-Seidel sweeps, the default\n"
     "for aquifer2d's own section and with --omega, --tolerance,\n"
     "--max-sweeps or --log",
     {},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         if (text != "sor" && text != "direct") {
             return refuse(err, about(name, text, "is neither 'sor' nor 'direct'"));
         }
         r.solver = text == "sor" ? flow_solver::sor : flow_solver::direct;
         return true;
     }},
    {"--omega",
     option_kind::value,
     "W",
     "the sweeps' relaxation factor, 0 < W < 2 (1.8)",
     {.sweeps_only = true},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         const double& omega = r.section.omega;
         return parse_real(name, text, r.section.omega, err) &&
                ((omega > 0.0 && omega < 2.0) || refuse(err, about(name, text, "is not between 0 and 2")));
     }},
    {"--tolerance",
     option_kind::value,
     "T",
     "their stop below this sum of a sweep's corrections\n(0.0001)",
     {.sweeps_only = true},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return positive_real(name, text, r.section.tolerance, err);
     }},
    {"--max-sweeps",
     option_kind::value,
     "N",
     "the most sweeps to run (1000000)",
     {.sweeps_only = true},
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return parse_count(name, text, 1, INT_MAX, r.max_sweeps, err);
     }},
    {"--help",
     option_kind::alone,
     "",
     "this text",
     {},
     [](flow_request& r, option_name, std::string_view, sink&) {
         r.output = flow_output::help;
         return true;
     }},
    {"--version",
     option_kind::alone,
     "",
     "the version",
     {},
     [](flow_request& r, option_name, std::string_view, sink&) {
         r.output = flow_output::version;
         return true;
     }},
};

constexpr heading headings[] = {
    {"--field", "Output (one of; without any, the water budget: the flow through the top of\n"
                "each column, what enters and leaves through each boundary, IN - OUT, the\n"
                "percent discrepancy and every hinge line):\n"},
    {"--porosity", "The paths and the ages:\n"},
    {"--kx", "The section (defaults: aquifer2d's):\n"},
    {"--top-step", "The top (defaults: aquifer2d's rising heads):\n"},
    {"--left-head", "The sides and the base (closed by default):\n"},
    {"--solver", "The solver (--omega, --tolerance, --max-sweeps and --log for sor only):\n"},
    {"--help", "Other:\n"},
};

constexpr std::string_view help_intro =
    "Solves a cross-section of an anisotropic aquifer, by default that of\n"
    "aquifer2d with the same sweeps to the same heads, and prints what the\n"
    "heads mean as flow, at full precision.\n";

constexpr std::string_view help_end =
    "  --                  the end of the options\n"
    "\n"
    "A value follows its option as the next argument or after '=' (--kx=10).\n"
    "\n"
    "Exit status: 0 on success, 1 when a write, the direct solver or memory failed\n"
    "or rounding in doubles leaves the flows unknown, 2 for a usage error, 3 when\n"
    "the sweeps reached --max-sweeps or stopped before the heads converged.\n";

const option* find_option(std::string_view name)
{
    const auto* const found = std::find_if(std::begin(options), std::end(options), [&](const option& o) {
        return o.name == name || (!o.use.alias.empty() && o.use.alias == name);
    });
    return found == std::end(options) ? nullptr : found;
}

// Whether the direct solve of the section goes by the transforms along its
// rows, as far as the options tell before any file is read: every zone a
// layer over all the columns' centres, and no conductivity file (which may
// vary along a row, and is counted as though it did).
bool separates_along_rows(const flow_request& r)
{
    const section_parameters& p = r.section;
    const double width = p.dx / p.refine;
    const double left_side = 0.5 * p.dx;
    const double first = left_side + 0.5 * width;
    const double last = left_side + (static_cast<double>(grid_columns_of(p)) - 0.5) * width;
    return transform_solver_built() && r.conductivity_file.empty() &&
           std::all_of(p.zones.begin(), p.zones.end(),
                       [&](const conductivity_zone& z) { return z.left <= first && last < z.right; });
}

} // namespace

// Memory a section needs, in bytes, estimated before anything is allocated:
// a double a cell for its heads and for each of its two faces, one for the
// copy of the heads that further sweeps judge the error on (or, made first,
// the two conductivities of a uniform section's cells), two more for those
// of any other section, and for the field four more (the head, the flux and
// the stream function); what the columns need, and a conductivity file's
// values; the factorisation also the matrix and its factor, whose fill per
// unknown grows with the logarithm of the unknowns, an estimate above every
// peak measured (docs/performance.md), and the transforms along the rows
// what they hold by unknown and by column, above every peak measured too;
// and for the paths and ages six more doubles a cell (the face flows, a
// cell's age and a path's points, at most one a cell) and some eight a
// particle.
double memory_needed(const flow_request& r, flow_solver solver)
{
    const auto m = static_cast<double>(grid_columns_of(r.section));
    const auto n = static_cast<double>(solved_rows_of(r.section));
    const bool layered = !r.section.zones.empty() || !r.conductivity_file.empty();
    const bool tracked = r.output == flow_output::paths || r.output == flow_output::ages;
    const double per_cell = (r.output == flow_output::field ? 8.0
                             : tracked                      ? 10.0
                                                            : 4.0) +
                            (layered ? 2.0 : 0.0);
    const double particles = tracked ? 8.0 * r.particles : 0.0;
    // And by column the budget's flows and errors and the estimate's
    // corrections, some sixteen doubles.
    const double file = r.conductivity_file.empty()
                            ? 0.0
                            : 2.0 * (r.section.rows + 1.0) * static_cast<double>(r.section.columns);
    const double sweeps = 8.0 * (per_cell * (n + 2.0) * (m + 2.0) + 16.0 * (m + 2.0) + file + particles);
    if (solver == flow_solver::sor) {
        return sweeps;
    }
    const double unknowns = n * m;
    if (separates_along_rows(r)) {
        // The transforms' modes and their pivots, two doubles an unknown,
        // and as much again for what the cells hold beyond the estimate
        // above; by column FFTW's plans, and the program with FFTW loaded.
        return sweeps + unknowns * 32.0 + 256.0 * (m + 2.0) + 6.0 * 1024.0 * 1024.0;
    }
    return sweeps + unknowns * 42.0 * std::log2(std::max(unknowns, 2.0));
}

namespace {

// The least and the largest conductivity any cell can take.
struct conductivity_range {
    double least;
    double largest;
};

conductivity_range conductivities_of(const section_parameters& p)
{
    conductivity_range range{std::min(p.kx, p.ky), std::max(p.kx, p.ky)};
    if (!p.cell_kx.empty()) {
        range = {std::numeric_limits<double>::infinity(), 0.0};
    }
    const auto take = [&](double k) { range = {std::min(range.least, k), std::max(range.largest, k)}; };
    for (const std::vector<double>* ks : {&p.cell_kx, &p.cell_kz}) {
        for (double k : *ks) {
            take(k);
        }
    }
    for (const conductivity_zone& z : p.zones) {
        take(z.kx);
        take(z.kz);
    }
    return range;
}

// The largest and least conductance of a face, a conductivity times dz / dx
// along a row or dx / dz across: twice that towards a prescribed head.
double largest_conductance(const section_parameters& p)
{
    return 2.0 * conductivities_of(p).largest * std::max(p.dz / p.dx, p.dx / p.dz);
}

double least_conductance(const section_parameters& p)
{
    return conductivities_of(p).least * std::min(p.dz / p.dx, p.dx / p.dz);
}

// Each value finite on its own can still overflow in the update: a
// Gauss-Seidel sum adds four weighted heads, none larger than the largest
// head prescribed, and under recharge than that and what the recharge can
// raise over the whole section through its least conductance.
double largest_head(const section_parameters& p)
{
    double head = 0.0;
    if (!p.water_table.empty()) {
        for (const table_point& point : p.water_table) {
            head = std::max(head, std::fabs(point.head));
        }
    } else if (!p.recharge) {
        head = std::fabs(p.top_step) * p.columns * p.dx + p.relief;
    }
    for (const std::optional<double>& boundary : {p.left_head, p.right_head, p.base_head}) {
        head = std::max(head, std::fabs(boundary.value_or(0.0)));
    }
    if (p.recharge) {
        const double length = p.columns * p.dx + (p.rows + 1.0) * p.dz;
        head += std::fabs(*p.recharge) * length * length / least_conductance(p) *
                static_cast<double>(grid_columns_of(p));
    }
    return head;
}

// Nor may the sums of the flows, over the columns of the top and over every
// cell's residual, each flow at most a face's conductance times twice the
// largest head.
bool within_doubles(const section_parameters& p)
{
    const double conductance = largest_conductance(p);
    const double faces =
        4.0 * static_cast<double>(grid_columns_of(p)) * static_cast<double>(solved_rows_of(p) + 1);
    return std::isfinite(4.0 * 4.0 * conductance * largest_head(p)) &&
           std::isfinite(faces * 2.0 * conductance * largest_head(p));
}

// Nor may they fall short of a double's precision: a conductance of fewer
// bits than a double's, or flows so small that a difference of the heads in
// their last places, or a cell's recharge, is no longer a normal double,
// would be solved and balanced by rounding alone.
bool above_underflow(const section_parameters& p)
{
    constexpr double unit = std::numeric_limits<double>::epsilon() / 2.0;
    constexpr double least_normal = std::numeric_limits<double>::min();
    const double conductance = least_conductance(p);
    const double head = largest_head(p);
    const double recharge = std::fabs(p.recharge.value_or(0.0)) * (p.dx / p.refine);
    return conductance >= least_normal / unit && (head == 0.0 || conductance * unit * head >= least_normal) &&
           (recharge == 0.0 || recharge >= least_normal);
}

// The sine's phase at the far end of the section, 2 pi x / wavelength, is
// rounded like any double: beyond 2^21 radians (some 330,000 wavelengths)
// its rounding would move the prescribed heads by more than a
// billionth of the relief.
bool phase_within_doubles(const section_parameters& p)
{
    const bool sine = p.relief != 0.0 && !p.recharge && p.water_table.empty();
    return !sine || 2.0 * std::numbers::pi * (p.columns * p.dx) / p.wavelength <= 0x1p21;
}

// The paths and ages move the water at a face's flow over the cell's area
// and the porosity: cells so small, or a porosity so low, that the largest
// speed (each flow at most a face's conductance times twice the largest
// head, or a cell's recharge) would overflow, or whose area or its inverse
// would leave a double's normal range, are refused with them; and so are
// cells so large that water moving at the least flow the heads can measure
// (a conductance times the rounding of the largest head) would be slower
// than a normal double, or take longer than a double holds to cross the
// section. The ages also print the swept area and the porosity times it
// over the inflow: a cell's porous area must be a normal double, and the
// area of all the cells a double.
bool speeds_within_doubles(const flow_request& r)
{
    if (r.output != flow_output::paths && r.output != flow_output::ages) {
        return true;
    }
    const section_parameters& p = r.section;
    const double dx = p.dx / p.refine;
    const double dz = p.dz / p.refine;
    const double area = dx * dz;
    const double flow =
        2.0 * largest_conductance(p) * largest_head(p) + std::fabs(p.recharge.value_or(0.0)) * dx;
    constexpr double least_normal = std::numeric_limits<double>::min();
    constexpr double unit = std::numeric_limits<double>::epsilon() / 2.0;
    const double least_flow = least_conductance(p) * unit * largest_head(p);
    const double least_speed = least_flow / std::max(dx, dz) / *r.porosity;
    const double length = p.columns * p.dx + (p.rows + 1.0) * p.dz;
    const bool slowest =
        least_flow == 0.0 || (least_speed >= least_normal && std::isfinite(length / least_speed));
    const double cells = static_cast<double>(grid_columns_of(p)) * static_cast<double>(solved_rows_of(p));
    const bool areas =
        r.output != flow_output::ages || (*r.porosity * area >= least_normal && std::isfinite(cells * area));
    return area >= least_normal && area <= 1.0 / least_normal && std::isfinite(flow / area / *r.porosity) &&
           slowest && areas;
}

std::string mebibytes(double bytes)
{
    char text[fixed_field_room(1, 0)];
    char* end = put_fixed(text, bytes / (1024.0 * 1024.0), 1, 0);
    return std::string(text, end) + " MiB";
}

// A fault in a file the options name: where, and what, in one line.
bool refuse_file(sink& err, std::string_view option, const std::string& path, const std::string& what)
{
    write(err, std::string(flow_program_name) + ": " + std::string(option) + " " + quoted(path) + ": " +
                   what + "\n");
    return false;
}

// The files, read once the section's shape is known and within the limit.
bool read_files(flow_request& r, sink& err)
{
    section_parameters& p = r.section;
    std::string text;
    std::string error;
    // A file's text is held whole while it is read, within what the limit
    // leaves beside the section.
    const double room = flow_memory_limit - memory_needed(r, r.solver);
    if (!r.conductivity_file.empty()) {
        // Room for every value and its blank at a generous 64 characters,
        // and for comments.
        const double values = 2.0 * (p.rows + 1.0) * p.columns;
        // The text grows by doubling while it is read.
        const auto most = static_cast<std::size_t>(std::min(64.0 * values + 65536.0, room / 2.0));
        if (!read_text_file(r.conductivity_file, most, text, error)) {
            return refuse_file(err, "--conductivity", r.conductivity_file, error);
        }
        if (!parse_conductivity_grid(text, p.rows + 1, p.columns, p.cell_kx, p.cell_kz, error)) {
            return refuse_file(err, "--conductivity", r.conductivity_file, error);
        }
    }
    if (!r.top_file.empty()) {
        // Each line of at least four characters makes a point of sixteen
        // bytes, and the text and the points grow by doubling.
        const auto most = static_cast<std::size_t>(std::min(64.0 * 1024.0 * 1024.0, room / 10.0));
        if (!read_text_file(r.top_file, most, text, error)) {
            return refuse_file(err, "--top-file", r.top_file, error);
        }
        if (!parse_water_table(text, p.water_table, error)) {
            return refuse_file(err, "--top-file", r.top_file, error);
        }
        // Every column's centre within the table: from the first unrefined
        // column's, at x = dx, to the last one's.
        const section_parameters& q = p;
        const double first = 0.5 * q.dx + 0.5 * (q.dx / q.refine);
        const double last = 0.5 * q.dx + (static_cast<double>(grid_columns_of(q)) - 0.5) * (q.dx / q.refine);
        if (q.water_table.front().x > first || q.water_table.back().x < last) {
            const auto shown = [](double x) {
                char digits[shortest_field_room];
                return std::string(digits, put_shortest(digits, x));
            };
            return refuse_file(err, "--top-file", r.top_file,
                               "the table runs from x = " + shown(q.water_table.front().x) + " to " +
                                   shown(q.water_table.back().x) + ", not over the columns' centres from " +
                                   shown(first) + " to " + shown(last) +
                                   " (a table that reaches the sides serves every --refine)");
        }
    }
    return true;
}

// What the section as a whole admits, once every option is read; and,
// when `choose_solver`, the sweeps for the default section.
bool check_section(flow_request& r, bool choose_solver, sink& err)
{
    const double needed = memory_needed(r, r.solver);
    if (needed > flow_memory_limit) {
        // A solver the run chose itself: say what the sweeps would need,
        // where they fit.
        const double sweeps_need = memory_needed(r, flow_solver::sor);
        const std::string sweeps_fit = choose_solver && sweeps_need <= flow_memory_limit
                                           ? " (--solver sor would need " + mebibytes(sweeps_need) + ")"
                                           : "";
        return refuse(err, "--columns, --rows, --refine: a grid of " +
                               std::to_string(grid_columns_of(r.section)) + " x " +
                               std::to_string(solved_rows_of(r.section)) + " cells would need " +
                               mebibytes(needed) + ", more than the limit of " +
                               mebibytes(flow_memory_limit) + sweeps_fit);
    }
    if (!read_files(r, err)) {
        return false;
    }
    // The direct solve's need, checked above, covers the sweeps'.
    if (choose_solver && is_fixed_problem(r.section)) {
        r.solver = flow_solver::sor;
    }
    if (!within_doubles(r.section)) {
        return refuse(err, "the conductivities, spacings and heads: the weighted sums of the heads "
                           "would overflow a double");
    }
    if (!above_underflow(r.section)) {
        return refuse(err, "the conductivities, spacings, heads and recharge: the conductances or the flows "
                           "would fall below a double's precision");
    }
    if (!speeds_within_doubles(r)) {
        return refuse(err, "--dx, --dz, --refine, --porosity: the water's speed or travel time in cells of "
                           "this size, or the ages' porous area, would leave a double's range");
    }
    if (!phase_within_doubles(r.section)) {
        return refuse(err, "--wavelength, --columns, --dx: the water table's sine would run over more than "
                           "2^21 radians, beyond the precision of its phase");
    }
    return true;
}

} // namespace

bool parse_flow_arguments(std::span<const char* const> arguments, flow_request& r, sink& err)
{
    bool given[std::size(options)] = {};
    bool options_end = false;
    int outputs = 0;
    int alone = 0;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string_view argument = arguments[k];
        if (options_end || !argument.starts_with("-") || argument == "-") {
            return refuse(err, "unexpected argument " + quoted(argument));
        }
        if (argument == "--") {
            options_end = true;
            continue;
        }
        // --name=value, or --name and the value as the next argument.
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
        const std::string_view name = argument.substr(0, equals);
        const option* const o = find_option(name);
        if (o == nullptr || (equals != std::string_view::npos && o->kind != option_kind::value)) {
            return refuse(err, "unknown option " + quoted(argument));
        }
        bool& seen = given[static_cast<std::size_t>(o - options)];
        if (seen && !o->use.repeatable) {
            return refuse(err, "option " + std::string(o->name) +
                                   (o->use.alias.empty() ? "" : " (or " + std::string(o->use.alias) + ")") +
                                   " given twice");
        }
        seen = true;
        std::string_view value;
        if (o->kind == option_kind::value) {
            if (equals != std::string_view::npos) {
                value = argument.substr(equals + 1);
            } else if (k + 1 == arguments.size()) {
                return refuse(err, "option " + std::string(name) + " needs a value");
            } else {
                value = arguments[++k];
            }
        }
        outputs += o->kind == option_kind::output || o->use.output ? 1 : 0;
        alone += o->kind == option_kind::alone ? 1 : 0;
        if (!o->apply(r, name, value, err)) {
            return false;
        }
    }
    if (alone > 0 && arguments.size() > 1) {
        return refuse(err, "--help and --version take no other arguments");
    }
    // --paths counts the particles of --ages.
    const bool counted_ages =
        r.output == flow_output::ages && given[static_cast<std::size_t>(find_option("--paths") - options)];
    if (outputs > (counted_ages ? 2 : 1)) {
        return refuse(err, "--field, --heads, --log and --paths or --ages exclude each other");
    }
    bool sweeps_asked = false;
    for (const option& o : options) {
        sweeps_asked = sweeps_asked || (o.use.sweeps_only && given[static_cast<std::size_t>(&o - options)]);
    }
    const bool solver_given = given[static_cast<std::size_t>(find_option("--solver") - options)];
    if (r.solver == flow_solver::direct && solver_given) {
        for (const option& o : options) {
            if (o.use.sweeps_only && given[static_cast<std::size_t>(&o - options)]) {
                return refuse(err, "option " + std::string(o.name) + " applies to --solver sor only");
            }
        }
    }
    // Without --solver, an option of the sweeps asks for them; else the
    // exact solve, but for aquifer2d's own section, which its sweeps solve
    // to its own bytes (decided once the files are read, as they may pose
    // it).
    const bool choose_solver = !solver_given && !sweeps_asked;
    r.solver = solver_given ? r.solver : sweeps_asked ? flow_solver::sor : flow_solver::direct;
    if (alone > 0) {
        return true;
    }
    const bool timed = r.output == flow_output::paths || r.output == flow_output::ages;
    if (timed && !r.porosity) {
        return refuse(err, "--paths and --ages report times: they need the effective porosity, --porosity N");
    }
    if (!timed && r.porosity) {
        return refuse(err, "option --porosity applies to --paths and --ages only");
    }
    // What goes together: one kind of top, one source of conductivities,
    // and a head somewhere.
    const auto was_given = [&](std::string_view name) {
        return given[static_cast<std::size_t>(find_option(name) - options)];
    };
    for (std::string_view rising : {"--top-step", "--relief", "--wavelength"}) {
        for (std::string_view other : {"--top-file", "--recharge"}) {
            if (was_given(rising) && was_given(other)) {
                return refuse(err, std::string(rising) + " applies to the rising top only, not with " +
                                       std::string(other));
            }
        }
    }
    if (was_given("--top-file") && was_given("--recharge")) {
        return refuse(err, "--top-file and --recharge exclude each other");
    }
    for (std::string_view uniform : {"--kx", "--ky"}) {
        if (was_given(uniform) && was_given("--conductivity")) {
            return refuse(err, std::string(uniform == "--ky" ? "--ky (or --kz)" : uniform) +
                                   " does not apply with --conductivity, which gives every cell's");
        }
    }
    if (r.section.recharge && !r.section.left_head && !r.section.right_head && !r.section.base_head) {
        return refuse(err, "--recharge: with no head on a side or the base (--left-head, --right-head, "
                           "--base-head) the section has no steady state");
    }
    return check_section(r, choose_solver, err);
}

void write_flow_help(sink& out)
{
    std::string text = std::string(usage_line) + std::string(help_intro);
    for (const option& o : options) {
        for (const heading& h : headings) {
            if (h.before == o.name) {
                text.append("\n").append(h.text);
            }
        }
        // The name and its value in 20 columns, the help after them, each
        // further line of it under the first.
        const std::size_t start = text.size();
        text.append("  ").append(o.name);
        if (!o.value_name.empty()) {
            text.append(" ").append(o.value_name);
        }
        if (text.size() - start < 22) {
            text.append(start + 22 - text.size(), ' ');
        } else {
            // A name and value too long for the column: the help under them.
            text.append("\n").append(22, ' ');
        }
        for (char c : o.help) {
            text += c;
            if (c == '\n') {
                text.append(22, ' ');
            }
        }
        text += '\n';
    }
    text += help_end;
    write(out, text);
}

} // namespace aquifer2d
