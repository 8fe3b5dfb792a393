// Numeric fields as printf's "%Nd" and "%N.Pf" print them in the C locale:
// right-aligned in at least N characters, never truncated, and for a double
// the digits of its exact binary value rounded to nearest at the last decimal.
// They are computed from that value in integers, the same on every platform
// and in every locale, as std::to_chars computes them (the tests hold them to
// it) and printf does not on both counts.
#pragma once

#include <string_view>

namespace aquifer2d {

// Room a field may need: the width, or the longest text of the value itself
// (a sign and ten digits for an int; a sign, 309 integer digits, the point
// and the decimals for a double).
constexpr int int_field_room(int width)
{
    return width > 11 ? width : 11;
}
constexpr int fixed_field_room(int decimals, int width)
{
    return width > 311 + decimals ? width : 311 + decimals;
}

// A double of magnitude below 1e9, with up to nine decimals, needs far less:
// a sign, ten digits (a value just below 1e9 may round up to 1e9), the point
// and the decimals. Text built a line at a time sizes its buffer by that, and
// writes any other value on its own.
constexpr bool is_short_fixed(double value)
{
    return value > -1e9 && value < 1e9;
}
constexpr int short_fixed_room(int decimals, int width)
{
    return width > 12 + decimals ? width : 12 + decimals;
}

// The longest shortest round-trip text of a double, "-2.2250738585072014e-308".
inline constexpr int shortest_field_room = 24;

// Write the field at `at`, which has room for it, and return the end. Text
// is copied inline, so that a literal's copy is a few moves.
inline char* put_text(char* at, std::string_view text)
{
    return at + text.copy(at, text.size());
}
char* put_int(char* at, int value, int width);
// With 0..9 decimals.
char* put_fixed(char* at, double value, int decimals, int width);
// The fewest digits that read back as the same double ("0.5", "1e-07").
char* put_shortest(char* at, double value);

} // namespace aquifer2d
