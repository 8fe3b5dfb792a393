#include "output/terminal.hpp"

#include <io.h>

namespace aquifer2d {

bool is_terminal(std::FILE* file)
{
    return _isatty(_fileno(file)) != 0;
}

} // namespace aquifer2d
