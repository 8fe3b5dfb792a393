// A standard stream as the program writes to it: whatever fails on the way
// is remembered, so that the run can end with an honest exit status.
#pragma once

#include <cstdio>
#include <string_view>

namespace aquifer2d {

// A sink without a file takes text and drops it: a run whose log nobody
// reads.
struct sink {
    std::FILE* file;
    int error = 0;         // errno of the first failed write or flush, 0 while none failed
    bool mid_line = false; // the last text handed over did not end a line
};

// Hands text to the stream. A failure is recorded, never raised: the solver
// and the table go on to the end whatever happens to their output.
void write(sink& to, std::string_view text);

// Writes one fixed-point field ("%<width>.<decimals>f") of any double, with
// 0..9 decimals and a width of at most 320 (asserted): the values too long
// for a line's buffer.
void write_fixed(sink& to, double value, int decimals, int width);

// Ends the run of `program`: flushes standard output (a block-buffered file
// fails only here), and if anything written to either stream was lost, says
// so on standard error in one line. Returns the process exit status, 0 or 1.
int finish(sink& out, sink& err, std::string_view program);

} // namespace aquifer2d
