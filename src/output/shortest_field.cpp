// The shortest text of a double, in a file of its own: a program that
// prints none links no floating-point to_chars, and through it no libm.
#include "output/fields.hpp"

#include <charconv>

namespace aquifer2d {

char* put_shortest(char* at, double value)
{
    return std::to_chars(at, at + shortest_field_room, value).ptr;
}

} // namespace aquifer2d
