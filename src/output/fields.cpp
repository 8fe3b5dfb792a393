#include "output/fields.hpp"

#include <algorithm>
#include <array>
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

// The powers of ten an unsigned 64-bit integer holds, 10^0 .. 10^19.
constexpr auto powers_of_ten = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (auto& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// How many decimal digits `value` has, at least one: a field's length, so
// that it is written in place from its last character.
int digit_count(std::uint64_t value)
{
    int count = 1;
    while (count < static_cast<int>(powers_of_ten.size()) &&
           value >= powers_of_ten[static_cast<std::size_t>(count)]) {
        ++count;
    }
    return count;
}

// Two decimal digits at a time, which halves the chain of divisions.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of `value` backwards, ending just before `end`;
// returns the first.
template <class Unsigned>
char* put_digits_backwards(char* end, Unsigned value)
{
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        *--end = digit_pairs[pair + 1];
        *--end = digit_pairs[pair];
    }
    if (value >= 10) {
        const auto pair = static_cast<std::size_t>(value) * 2;
        *--end = digit_pairs[pair + 1];
        *--end = digit_pairs[pair];
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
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
    if (decimals < 0 || decimals > 9 || !is_short_fixed(value)) {
        return nullptr;
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t significand = biased_exponent == 0 ? fraction : fraction | std::uint64_t{1} << 52;
    const int shift = 1075 - (biased_exponent == 0 ? 1 : biased_exponent); // value = significand 2^-shift

    const auto scale = powers_of_ten[static_cast<std::size_t>(decimals)];
    const uint128 scaled = uint128{significand} * scale;
    std::uint64_t units = 0; // value 10^decimals, rounded
    if (shift <= 0) {
        units = static_cast<std::uint64_t>(scaled << -shift);
    } else if (shift < 100) {
        units = static_cast<std::uint64_t>(scaled >> shift);
        const uint128 rest = scaled - (uint128{units} << shift);
        const uint128 half = uint128{1} << (shift - 1);
        units += rest > half || (rest == half && (units & 1) != 0);
    } // else below 2^-16, far under half a unit of the last decimal

    // The digits before the point (at least one), the point and the
    // decimals, which are those of the fraction plus 10^decimals with the
    // leading 1 replaced by the point.
    const std::uint64_t whole = units / scale;
    const bool negative = (bits >> 63) != 0;
    char* const end = at + (negative ? 1 : 0) + digit_count(whole) + (decimals > 0 ? 1 + decimals : 0);
    char* first = end;
    if (decimals > 0) {
        first = put_digits_backwards(end, units - whole * scale + scale);
        *first = '.';
    }
    put_digits_backwards(first, whole);
    if (negative) {
        *at = '-';
    }
    return end;
}

} // namespace

char* put_int(char* at, int value, int width)
{
    const auto magnitude = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    const int length = (value < 0 ? 1 : 0) + digit_count(magnitude);
    for (int blanks = width - length; blanks > 0; --blanks) {
        *at++ = ' ';
    }
    if (value < 0) {
        *at = '-';
    }
    put_digits_backwards(at + length, magnitude);
    return at + length;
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
