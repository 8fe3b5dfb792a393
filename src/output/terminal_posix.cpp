#include "output/terminal.hpp"

#include <unistd.h>

namespace aquifer2d {

bool is_terminal(std::FILE* file)
{
    return isatty(fileno(file)) == 1;
}

} // namespace aquifer2d
