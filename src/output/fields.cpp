#include "output/fields.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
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

__extension__ typedef unsigned __int128 uint128;

// The fixed-point digits of a double of magnitude below 1e9, at most nine
// decimals, without the general conversion. The double is m 2^e exactly, so
// its value times 10^decimals is m 10^decimals 2^e: below 2^83 before the
// shift, which 128-bit integers hold exactly. Rounding that to the nearest
// integer, ties to even, is rounding the exact value at the last decimal, as
// printf and std::to_chars do. Returns the end, or nullptr where it does not
// apply.
char* put_fixed_small(char* at, double value, int decimals)
{
    constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                               100000, 1000000, 10000000, 100000000, 1000000000};
    if (decimals < 0 || decimals > 9 || !is_short_fixed(value)) {
        return nullptr;
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t significand = biased_exponent == 0 ? fraction : fraction | std::uint64_t{1} << 52;
    const int shift = 1075 - (biased_exponent == 0 ? 1 : biased_exponent); // value = significand 2^-shift

    const uint128 scaled = uint128{significand} * powers_of_ten[decimals];
    std::uint64_t units = 0; // value 10^decimals, rounded
    if (shift <= 0) {
        units = static_cast<std::uint64_t>(scaled << -shift);
    } else if (shift < 100) {
        units = static_cast<std::uint64_t>(scaled >> shift);
        const uint128 rest = scaled - (uint128{units} << shift);
        const uint128 half = uint128{1} << (shift - 1);
        units += rest > half || (rest == half && (units & 1) != 0);
    } // else below 2^-16, far under half a unit of the last decimal

    // The digits of units, zero-padded to at least one before the point.
    char raw[20];
    char* raw_end = std::to_chars(raw, raw + sizeof raw, units).ptr;
    char digits[32];
    const int zeros = std::max(0, decimals + 1 - static_cast<int>(raw_end - raw));
    char* digits_end = std::copy(raw, raw_end, std::fill_n(digits, zeros, '0'));

    if ((bits >> 63) != 0) {
        *at++ = '-';
    }
    at = std::copy(digits, digits_end - decimals, at);
    if (decimals > 0) {
        *at++ = '.';
        at = std::copy(digits_end - decimals, digits_end, at);
    }
    return at;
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
    char* end = put_fixed_small(at, value, decimals);
    if (end == nullptr) {
        end = std::to_chars(at, at + fixed_field_room(decimals, 0), value, std::chars_format::fixed, decimals)
                  .ptr;
    }
    return align_right(at, end, width);
}

char* put_shortest(char* at, double value)
{
    return std::to_chars(at, at + shortest_field_room, value).ptr;
}

} // namespace aquifer2d
