// Whether a stream is a terminal and how wide, which the C++ library cannot
// tell, and a line left unended there when a signal ends the process: one
// source file per platform, chosen by the build.
#pragma once

#include <cstddef>
#include <cstdio>

namespace aquifer2d {

bool is_terminal(std::FILE* file);

// The columns of the terminal `file` writes to, or 0 where it has none or
// does not tell.
std::size_t terminal_columns(std::FILE* file);

// While a line stands unended on terminal `file`, has SIGINT, SIGTERM and
// SIGHUP clear its first `width` columns ("\r", spaces, "\r") before they
// end the process as they would have, so that the shell's prompt or its
// report of the signal starts on a blank line. Called again as the line
// widens; a signal the process ignores stays ignored. Where a handler
// cannot write soundly, this does nothing.
void guard_line(std::FILE* file, std::size_t width);

// Gives the signals back the handlers guard_line replaced, once the line
// is cleared.
void release_line();

} // namespace aquifer2d
