// Where the water goes and how old it is, as text for plotting: the flow
// paths with their times, and the age of the water in every cell with the
// distribution of travel times through the section.
#pragma once

#include "flow/particle_tracking.hpp"
#include "output/sink.hpp"

#include <string_view>
#include <vector>

namespace aquifer2d {

// The name of a face of the section, as the output prints it: "top",
// "left", "right", "base", or "stagnation" for none.
std::string_view face_name(section_face face);

// What both outputs begin with: a header of comment lines, each '#', a name
// and its values: the output, the grid's shape with its refinement, its
// spacings, the porosity and the particles with the flow they share.
void print_tracking_header(sink& out, std::string_view output, const face_flows& f, int refine,
                           double porosity, int particles, double inflow);

// The line naming the fields of the paths, which follow the header.
void print_paths_columns(sink& out);

// A path, numbered from 1: a line "path x depth time" for its start and
// for each face it crosses, the last with the face of the section it left
// through (or "stagnation" where it stopped, at the face it last crossed);
// a blank line after it, so that gnuplot draws each path on its own.
void print_path(sink& out, int path, const std::vector<path_point>& points, section_face end);

// Where each particle of the distribution went: its start, where it left
// and after how long (infinite where it stagnated), and through which face.
struct particle_trip {
    double x;
    double depth;
    double exit_x;
    double exit_depth;
    double time;
    section_face exit;
};

// After the header, the distribution's figures, each a comment line; then
// the age at every solved cell's centre, rows 1..n from the top, each row's
// columns left to right and a blank line after it ("inf" where the water
// does not come from an inflow face); then, after two blank lines, a line
// per particle of the distribution.
void print_ages(sink& out, const face_flows& f, const std::vector<double>& ages,
                const travel_time_distribution& distribution, const std::vector<particle_trip>& trips);

} // namespace aquifer2d
