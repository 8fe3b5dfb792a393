#include "flow_program.hpp"

#include "flow/darcy_flow.hpp"
#include "flow/grid.hpp"
#include "flow/sweep_pipeline.hpp"
#include "output/flow_report.hpp"
#include "output/sink.hpp"

#include <cstdio>
#include <string_view>

namespace aquifer2d {

namespace {

constexpr std::string_view program = "aquifer2d-flow";
constexpr std::string_view usage_line = "Usage: aquifer2d-flow [--field | --help | --version]\n";
constexpr std::string_view help_text =
    "Solves the aquifer2d cross-section, the same sweeps and the same heads as\n"
    "aquifer2d, and prints what the heads mean as flow, at full precision.\n"
    "\n"
    "  (no option)  the water budget: the flow through the top of each column,\n"
    "               what enters and leaves through each boundary, IN - OUT, the\n"
    "               percent discrepancy and the hinge line\n"
    "  --field      the flow field for plotting: head, Darcy flux and stream\n"
    "               function, one line per cell and per cell corner\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a write failed, 2 for a usage error.\n";

enum class mode { budget, field, help, version };

// The one option, if any; on a usage error says what is wrong on `err`.
bool parse(std::span<const char* const> arguments, mode& chosen, sink& err)
{
    chosen = mode::budget;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::string_view argument = arguments[k];
        const bool known = argument == "--field" || argument == "--help" || argument == "--version";
        if (!known || k > 0) {
            write(err, program);
            write(err, known || !argument.starts_with("-") || argument == "-" ? ": unexpected argument '"
                                                                              : ": unknown option '");
            write(err, argument);
            write(err, "'\n");
            write(err, usage_line);
            return false;
        }
        chosen = argument == "--field" ? mode::field : argument == "--help" ? mode::help : mode::version;
    }
    return true;
}

} // namespace

int run_flow(std::span<const char* const> arguments)
{
    sink out{stdout};
    sink err{stderr};
    mode chosen{};
    if (!parse(arguments, chosen, err)) {
        return 2;
    }
    switch (chosen) {
    case mode::help:
        write(out, usage_line);
        write(out, help_text);
        break;
    case mode::version:
        write(out, program);
        write(out, " " AQUIFER2D_VERSION "\n");
        break;
    case mode::budget:
    case mode::field: {
        // The same solve as aquifer2d's, followed by nobody.
        init_problem();
        solve(no_progress);
        if (chosen == mode::budget) {
            print_budget(out, compute_budget(head));
        } else {
            print_field(out, head);
        }
        break;
    }
    }
    return finish(out, err, program);
}

} // namespace aquifer2d
