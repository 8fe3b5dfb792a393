// Elsewhere no floor is built: it keeps its operands in vector registers
// through x86 assembler constraints.
#include "floor.hpp"

namespace aquifer2d::bench {

floor_function floor_of(const pass_variant&)
{
    return nullptr;
}

} // namespace aquifer2d::bench
