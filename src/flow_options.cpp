#include "flow_options.hpp"

#include "output/fields.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <system_error>

namespace aquifer2d {

namespace {

constexpr std::string_view usage_line =
    "Usage: aquifer2d-flow [--field | --heads | --log] [--OPTION VALUE]... [--]\n";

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

// A usage error: one line saying what is wrong, then the usage line, in one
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

// How an option takes part: as the output, alone (--help, --version), or
// with a value.
enum class option_kind { output, alone, value };

// One option: its name, how it takes part, the name of its value in the
// help, its help (lines after the first indented under it), whether only
// the sweeps use it, and what it sets from its value.
struct option {
    std::string_view name;
    option_kind kind;
    std::string_view value_name;
    std::string_view help;
    bool sweeps_only;
    bool (*apply)(flow_request& r, std::string_view name, std::string_view text, sink& err);
};

// The help's headings, each before the first option of its group.
struct heading {
    std::string_view before; // the option it comes before
    std::string_view text;
};

using option_name = std::string_view;

constexpr option options[] = {
    {"--field", option_kind::output, "",
     "the flow field for plotting: head, Darcy flux and\nstream function, one line per cell and cell corner",
     false,
     [](flow_request& r, option_name, std::string_view, sink&) {
         r.output = flow_output::field;
         return true;
     }},
    {"--heads", option_kind::output, "", "the heads of rows 0..n, one line per row", false,
     [](flow_request& r, option_name, std::string_view, sink&) {
         r.output = flow_output::heads;
         return true;
     }},
    {"--log", option_kind::output, "",
     "the progress line of every sweep, as aquifer2d writes it,\nthen a line saying where the sweeps stopped",
     true,
     [](flow_request& r, option_name, std::string_view, sink&) {
         r.output = flow_output::log;
         return true;
     }},
    {"--kx", option_kind::value, "X", "conductivity along rows (100)", false,
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return positive_real(name, text, r.section.kx, err);
     }},
    {"--ky", option_kind::value, "X", "conductivity across rows (1)", false,
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return positive_real(name, text, r.section.ky, err);
     }},
    {"--columns", option_kind::value, "N", "length in columns, at unit spacing (100)", false,
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return parse_count(name, text, 2, largest_count, r.section.columns, err);
     }},
    {"--rows", option_kind::value, "N", "solved rows below the prescribed top (9)", false,
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return parse_count(name, text, 1, largest_count, r.section.rows, err);
     }},
    {"--refine", option_kind::value, "R", "every cell divided into R x R, R odd (1)", false,
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return parse_count(name, text, 1, largest_count - 1, r.section.refine, err) &&
                (r.section.refine % 2 == 1 || refuse(err, about(name, text, "is not odd")));
     }},
    {"--top-step", option_kind::value, "C", "rise of the top head per unit length (0.0101)", false,
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return parse_real(name, text, r.section.top_step, err);
     }},
    {"--relief", option_kind::value, "A", "amplitude of a sinusoidal water table (0)", false,
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return parse_real(name, text, r.section.relief, err) &&
                (r.section.relief >= 0.0 || refuse(err, about(name, text, "is negative")));
     }},
    {"--wavelength", option_kind::value, "L", "its wavelength (100)", false,
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return positive_real(name, text, r.section.wavelength, err);
     }},
    {"--solver", option_kind::value, "NAME",
     "sor, the over-relaxed Gauss-Seidel sweeps (the default),\nor direct, the exact solution of the same "
     "equations\n(sparse Cholesky factorisation)",
     false,
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         if (text != "sor" && text != "direct") {
             return refuse(err, about(name, text, "is neither 'sor' nor 'direct'"));
         }
         r.solver = text == "sor" ? flow_solver::sor : flow_solver::direct;
         return true;
     }},
    {"--omega", option_kind::value, "W", "the sweeps' relaxation factor, 0 < W < 2 (1.8)", true,
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         const double& omega = r.section.omega;
         return parse_real(name, text, r.section.omega, err) &&
                ((omega > 0.0 && omega < 2.0) || refuse(err, about(name, text, "is not between 0 and 2")));
     }},
    {"--tolerance", option_kind::value, "T", "their stop below this sum of a sweep's corrections\n(0.0001)",
     true,
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return positive_real(name, text, r.section.tolerance, err);
     }},
    {"--max-sweeps", option_kind::value, "N", "the most sweeps to run (1000000)", true,
     [](flow_request& r, option_name name, std::string_view text, sink& err) {
         return parse_count(name, text, 1, INT_MAX, r.max_sweeps, err);
     }},
    {"--help", option_kind::alone, "", "this text", false,
     [](flow_request& r, option_name, std::string_view, sink&) {
         r.output = flow_output::help;
         return true;
     }},
    {"--version", option_kind::alone, "", "the version", false,
     [](flow_request& r, option_name, std::string_view, sink&) {
         r.output = flow_output::version;
         return true;
     }},
};

constexpr heading headings[] = {
    {"--field", "Output (one of; without any, the water budget: the flow through the top of\n"
                "each column, what enters and leaves through each boundary, IN - OUT, the\n"
                "percent discrepancy and every hinge line):\n"},
    {"--kx", "The section (defaults: aquifer2d's):\n"},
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
    "Exit status: 0 on success, 1 when a write, the direct solver or memory failed,\n"
    "2 for a usage error, 3 when the sweeps reached --max-sweeps or stopped before\n"
    "the heads converged.\n";

const option* find_option(std::string_view name)
{
    const auto* const found =
        std::find_if(std::begin(options), std::end(options), [&](const option& o) { return o.name == name; });
    return found == std::end(options) ? nullptr : found;
}

// Memory a section needs, in bytes, estimated before anything is allocated:
// a double a cell for its heads and for each of its two faces, one for the
// copy of the heads that further sweeps judge the error on, and for the
// field four more (the head, the flux and the stream function), and what
// the columns need; the direct
// solver also the matrix and its factor, whose fill per unknown grows with
// the logarithm of the unknowns, an estimate above every peak measured
// (docs/performance.md).
double memory_needed(const flow_request& r)
{
    const auto m = static_cast<double>(grid_columns_of(r.section));
    const auto n = static_cast<double>(solved_rows_of(r.section));
    const double per_cell = r.output == flow_output::field ? 8.0 : 4.0;
    // And by column the budget's flows and errors and the estimate's
    // corrections, some sixteen doubles.
    const double sweeps = 8.0 * (per_cell * (n + 2.0) * (m + 2.0) + 16.0 * (m + 2.0));
    if (r.solver == flow_solver::sor) {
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

// Nor may the sums of the flows, over the columns of the top and over every
// cell's residual, each flow at most a face's conductance (a conductivity,
// on square cells) times twice the largest head.
bool within_doubles(const section_parameters& p)
{
    const double spacing = spacing_of(p);
    const double weights = 2.0 * (p.kx / (spacing * spacing)) + 2.0 * (p.ky / (spacing * spacing));
    const double faces =
        4.0 * static_cast<double>(grid_columns_of(p)) * static_cast<double>(solved_rows_of(p) + 1);
    return std::isfinite(4.0 * weights * largest_head(p)) &&
           std::isfinite(faces * 2.0 * (p.kx + p.ky) * largest_head(p));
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

// The sine's phase at the far end of the section, 2 pi x / wavelength, is
// rounded like any double: beyond 2^21 radians (some 330,000 wavelengths)
// its rounding would move the prescribed heads by more than a
// billionth of the relief.
bool phase_within_doubles(const section_parameters& p)
{
    return 2.0 * std::numbers::pi * p.columns / p.wavelength <= 0x1p21;
}

std::string mebibytes(double bytes)
{
    char text[fixed_field_room(1, 0)];
    char* end = put_fixed(text, bytes / (1024.0 * 1024.0), 1, 0);
    return std::string(text, end) + " MiB";
}

// What the section as a whole admits, once every option is read.
bool check_section(const flow_request& r, sink& err)
{
    const double needed = memory_needed(r);
    if (needed > flow_memory_limit) {
        return refuse(err,
                      "--columns, --rows, --refine: a grid of " + std::to_string(grid_columns_of(r.section)) +
                          " x " + std::to_string(solved_rows_of(r.section)) + " cells would need " +
                          mebibytes(needed) + ", more than the limit of " + mebibytes(flow_memory_limit));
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
        return refuse(err, "--wavelength, --columns: the water table's sine would run over more than 2^21 "
                           "radians, beyond the precision of its phase");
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
        if (seen) {
            return refuse(err, "option " + std::string(name) + " given twice");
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
        outputs += o->kind == option_kind::output ? 1 : 0;
        alone += o->kind == option_kind::alone ? 1 : 0;
        if (!o->apply(r, name, value, err)) {
            return false;
        }
    }
    if (alone > 0 && arguments.size() > 1) {
        return refuse(err, "--help and --version take no other arguments");
    }
    if (outputs > 1) {
        return refuse(err, "--field, --heads and --log exclude each other");
    }
    if (r.solver == flow_solver::direct) {
        for (const option& o : options) {
            if (o.sweeps_only && given[static_cast<std::size_t>(&o - options)]) {
                return refuse(err, "option " + std::string(o.name) + " applies to --solver sor only");
            }
        }
    }
    return alone > 0 || check_section(r, err);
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
        text.append(std::max<std::size_t>(start + 22 - std::min(text.size(), start + 22), 1), ' ');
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
