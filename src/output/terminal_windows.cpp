#include "output/terminal.hpp"

#include <io.h>
#include <windows.h>

namespace aquifer2d {

bool is_terminal(std::FILE* file)
{
    return file != nullptr && _isatty(_fileno(file)) != 0;
}

std::size_t terminal_columns(std::FILE* file)
{
    CONSOLE_SCREEN_BUFFER_INFO console{};
    if (!is_terminal(file) ||
        GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), &console) == 0) {
        return 0;
    }
    return static_cast<std::size_t>(console.srWindow.Right - console.srWindow.Left + 1);
}

// Nothing: the C runtime runs a SIGINT handler on a thread the console
// starts for it, where its own rules forbid low-level I/O such as _write,
// and SIGTERM never arrives from another process. The line stays as an
// interrupt leaves it.
void guard_line(std::FILE*, std::size_t) {}

void release_line() {}

} // namespace aquifer2d
