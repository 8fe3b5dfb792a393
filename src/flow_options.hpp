// aquifer2d-flow's command line: one table of options drives the parsing,
// the checks of what may go together, and the help.
#pragma once

#include "flow/section.hpp"
#include "output/sink.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace aquifer2d {

enum class flow_output { budget, field, heads, log, paths, ages, help, version };
enum class flow_solver { sor, direct };

// What a command line asks for.
struct flow_request {
    flow_output output = flow_output::budget;
    // Without --solver, the sweeps for the default section or with an
    // option of theirs, else the direct solve.
    flow_solver solver = flow_solver::direct;
    section_parameters section;
    int max_sweeps = 1000000;
    // The particles of --paths, or of the distribution of --ages, and the
    // effective porosity that turns a flux into the water's speed.
    int particles = 10000;
    std::optional<double> porosity;
    // The files named, read once every option is known.
    std::string conductivity_file;
    std::string top_file;
};

inline constexpr std::string_view flow_program_name = "aquifer2d-flow";

// Parses the arguments (without the program's name) into `r`. A usage
// error is said on `err` in one line, followed by the usage line, and
// returns false. Besides each option's own value, it reads the files the
// options name, and refuses a section that has no steady state, whose
// memory would pass the limit, or whose arithmetic would leave a double's
// range.
bool parse_flow_arguments(std::span<const char* const> arguments, flow_request& r, sink& err);

// The usage line and the help, the options listed from the table.
void write_flow_help(sink& out);

// The memory the request's run needs with the solver given, in bytes,
// estimated before anything is allocated.
double memory_needed(const flow_request& r, flow_solver solver);

// The memory a run may ask for, in bytes (see the manual page).
inline constexpr double flow_memory_limit = 1024.0 * 1024.0 * 1024.0;

} // namespace aquifer2d
