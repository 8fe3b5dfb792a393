#include "output/fields.hpp"

#include <charconv>
#include <cstring>

namespace aquifer2d {

namespace {

// Move the digits just written at [at, end) right so that they end at
// at + width, blank-filled on the left.
char* align_right(char* at, char* end, int width)
{
    const auto length = static_cast<int>(end - at);
    if (length >= width) {
        return end;
    }
    const int pad = width - length;
    std::memmove(at + pad, at, static_cast<std::size_t>(length));
    std::memset(at, ' ', static_cast<std::size_t>(pad));
    return at + width;
}

} // namespace

char* put_text(char* at, std::string_view text)
{
    return at + text.copy(at, text.size());
}

char* put_int(char* at, int value, int width)
{
    const auto result = std::to_chars(at, at + int_field_room(0), value);
    return align_right(at, result.ptr, width);
}

char* put_fixed(char* at, double value, int decimals, int width)
{
    const auto result =
        std::to_chars(at, at + fixed_field_room(decimals, 0), value, std::chars_format::fixed, decimals);
    return align_right(at, result.ptr, width);
}

} // namespace aquifer2d
