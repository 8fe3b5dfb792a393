#include "output/terminal.hpp"

#include <io.h>

namespace aquifer2d {

bool is_terminal(std::FILE* file)
{
    return file != nullptr && _isatty(_fileno(file)) != 0;
}

// Nothing: the C runtime runs a SIGINT handler on a thread the console
// starts for it, where its own rules forbid low-level I/O such as _write,
// and SIGTERM never arrives from another process. The line stays as an
// interrupt leaves it.
void guard_line(std::FILE*, std::size_t) {}

void release_line() {}

} // namespace aquifer2d
