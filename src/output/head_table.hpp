// The heads `h` as a table of rows 0..10 by columns 1..100, split over two
// streams: the column header and the row labels go to `err`, the numbers and
// line ends to `out`. On a console the two show as one labelled table;
// with standard output sent to a file, the file holds a bare numeric matrix.
#pragma once

#include "flow/grid.hpp"
#include "output/sink.hpp"

namespace aquifer2d {

void print_table(sink& out, sink& err, const head_grid& h);

} // namespace aquifer2d
