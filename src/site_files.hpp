// The files that describe a site: a conductivity for every cell, and a
// measured water table. Plain text that any tool can write: numbers between
// blanks, one record a line, a comment from '#' to the end of its line,
// blank lines skipped. A fault is said as "LINE: what", the line counted
// from 1, or as what alone when it is the file's as a whole.
#pragma once

#include "flow/section.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace aquifer2d {

// The whole file at `path` into `text`, refused when it holds more than
// `most_bytes`; on failure `error` says why.
bool read_text_file(const std::string& path, std::size_t most_bytes, std::string& text, std::string& error);

// A grid of "kx kz" pairs, `rows` lines of `columns` pairs, each value a
// finite number greater than 0: into along (kx) and across (kz), row by row.
bool parse_conductivity_grid(std::string_view text, int rows, int columns, std::vector<double>& along,
                             std::vector<double>& across, std::string& error);

// Lines of "x head", at least two, x increasing from line to line.
bool parse_water_table(std::string_view text, std::vector<table_point>& points, std::string& error);

} // namespace aquifer2d
