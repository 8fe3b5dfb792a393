#include "output/fields.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// The blanks before a right-aligned field, `count` of them, and where the
// field starts. Written as runs of 8, 4, 2 and 1 rather than as one loop:
// the compiler makes such a loop a call of memset, which costs more than the
// one or two blanks a field usually has.
inline char* put_blanks(char* at, int count)
{
    for (; count >= 8; count -= 8) {
        at = put_text(at, "        ");
    }
    if (count >= 4) {
        at = put_text(at, "    ");
        count -= 4;
    }
    if (count >= 2) {
        at = put_text(at, "  ");
        count -= 2;
    }
    if (count >= 1) {
        *at++ = ' ';
    }
    return at;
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
// that it is written in place from its last character. The loop ends by
// 10^10 at the latest, which no 32-bit value reaches.
int digit_count(std::uint32_t value)
{
    std::size_t count = 1;
    while (value >= powers_of_ten[count]) {
        ++count;
    }
    return static_cast<int>(count);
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

// The fixed-point text of a double of magnitude below 1e9 with `decimals`
// decimals, right-aligned in `width`, without the general conversion. There
// is one copy per count of decimals, so that 10^decimals is a constant and
// dividing by it is a multiplication.
//
// The double is m 2^-shift exactly, with m below 2^53, so its value times
// 10^decimals is the integer m 5^decimals, below 2^74, times
// 2^-(shift - decimals). Rounding that to the nearest integer, ties to even,
// is rounding the exact value at the last decimal, as printf and
// std::to_chars do.
template <int decimals>
char* put_short_fixed(char* at, double value, int width)
{
    static_assert(decimals >= 0 && decimals <= 9);
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t significand = biased_exponent == 0 ? fraction : fraction | std::uint64_t{1} << 52;
    const int shift = 1075 - (biased_exponent == 0 ? 1 : biased_exponent); // value = significand 2^-shift

    // Shifted right by one bit less than shift - decimals, the product ends
    // in the bit worth half a unit; the bits below that are all zero, an
    // exact tie, only where m's trailing zeros end just there (5^decimals is
    // odd). Below 1e9 < 2^30 the shift is at least 23, the one by a bit less
    // at least 13, which leaves fewer than 64 bits; a shift by the product's
    // whole width or more leaves nothing, far under half a unit. Up to three
    // decimals the product is below 2^60, and 64 bits hold it.
    constexpr std::uint64_t scale = powers_of_ten[decimals];
    constexpr std::uint64_t five_power = scale >> decimals;
    const int halves_shift = shift - decimals - 1;
    using product_type = std::conditional_t<decimals <= 3, std::uint64_t, uint128>;
    const product_type product = product_type{significand} * five_power;
    const auto halves = halves_shift < static_cast<int>(8 * sizeof product)
                            ? static_cast<std::uint64_t>(product >> halves_shift)
                            : 0;
    std::uint64_t units = halves >> 1; // value 10^decimals, rounded
    // Half a unit or more rounds up, an exact tie only from an odd count. In
    // bit operations rather than a branch: the half-unit bit is set for about
    // half of all values, so a branch on it is unpredictable.
    const bool tie = std::countr_zero(significand) == halves_shift;
    units += halves & (static_cast<std::uint64_t>(!tie) | units) & 1;

    // Below 1e9 once rounded (at most 1e9 itself), both parts fit 32 bits.
    const auto whole = static_cast<std::uint32_t>(units / scale);
    auto decimal_digits = static_cast<std::uint32_t>(units - whole * scale);

    // The length is known before any digit, so each goes straight to its
    // place: the blanks, the sign, the whole digits, the point, the decimals.
    const bool negative = (bits >> 63) != 0;
    const int length = (negative ? 1 : 0) + digit_count(whole) + (decimals > 0 ? 1 + decimals : 0);
    at = put_blanks(at, width - length);
    char* const end = at + length;
    char* first = end;
    // Exactly `decimals` digits, leading zeros included, a pair at a time.
    for (int k = 0; k < decimals / 2; ++k) {
        const auto pair = static_cast<std::size_t>(decimal_digits % 100) * 2;
        decimal_digits /= 100;
        *--first = digit_pairs[pair + 1];
        *--first = digit_pairs[pair];
    }
    if (decimals % 2 != 0) {
        *--first = static_cast<char>('0' + decimal_digits);
    }
    if (decimals > 0) {
        *--first = '.';
    }
    put_digits_backwards(first, whole);
    if (negative) {
        *at = '-';
    }
    return end;
}

// The decimal digits of `value`, at least one, written from `at`; returns
// the end.
char* put_digits(char* at, std::uint64_t value)
{
    char digits[20];
    char* const end = digits + sizeof digits;
    const char* first = put_digits_backwards(end, value);
    return std::copy(first, static_cast<const char*>(end), at);
}

// `count` zeros, the decimals of a whole number.
char* put_zeros(char* at, int count)
{
    for (; count > 0; --count) {
        *at++ = '0';
    }
    return at;
}

// The fixed-point text of any other double, a magnitude of 1e9 or more, an
// infinity or not a number, with up to nine decimals: std::to_chars's text
// ("inf", "-nan", every digit of the exact value), from the exact value as
// the short path takes it, so that no general conversion is linked. The
// double is m 2^e with m of 53 bits. Below 2^53, e is negative: the value
// times 10^decimals is m 10^decimals 2^e, below 2^83, rounded as the short
// path rounds. From 2^53 on the value is a whole number, m 2^e, far beyond
// 64 bits: its digits in base 10^9, doubled e times.
char* put_long_fixed(char* at, double value, int decimals)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if ((bits >> 63) != 0) {
        *at++ = '-';
    }
    if (biased_exponent == 0x7ff) {
        return put_text(at, fraction == 0 ? "inf" : "nan");
    }
    const std::uint64_t significand = fraction | std::uint64_t{1} << 52; // a normal number, 1e9 or more
    const int exponent = biased_exponent - 1075;                         // value = significand 2^exponent
    if (exponent < 0) {
        const auto scale = powers_of_ten[static_cast<std::size_t>(decimals)];
        const int shift = -exponent;
        const uint128 product = uint128{significand} * scale;
        uint128 units = product >> shift;
        const uint128 rest = product - (units << shift);
        const uint128 half = uint128{1} << (shift - 1);
        units += rest > half || (rest == half && (units & 1) != 0);
        at = put_digits(at, static_cast<std::uint64_t>(units / scale));
        if (decimals > 0) {
            // The decimals with their leading zeros: those of 10^decimals
            // added, its leading 1 replaced by the point.
            char* const point = at;
            at = put_digits(at, static_cast<std::uint64_t>(units % scale) + scale);
            *point = '.';
        }
        return at;
    }
    // 2^1024 is below 10^309: 35 digits of base 10^9 hold any double. Each
    // doubling step multiplies by up to 2^29, so that a digit times it, plus
    // the carry, stays below 2^64.
    constexpr std::uint64_t base = 1000000000;
    std::array<std::uint64_t, 35> digits{};
    std::size_t count = 0;
    for (std::uint64_t rest = significand; rest != 0; rest /= base) {
        digits[count++] = rest % base;
    }
    for (int left = exponent; left > 0; left -= 29) {
        const int step = std::min(left, 29);
        std::uint64_t carry = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint64_t doubled = (digits[k] << step) + carry;
            digits[k] = doubled % base;
            carry = doubled / base;
        }
        if (carry != 0) {
            digits[count++] = carry;
        }
    }
    at = put_digits(at, digits[count - 1]);
    for (std::size_t k = count - 1; k-- > 0;) {
        char* const end = at + 9;
        char* first = put_digits_backwards(end, digits[k]);
        while (first != at) {
            *--first = '0';
        }
        at = end;
    }
    if (decimals > 0) {
        *at++ = '.';
        at = put_zeros(at, decimals);
    }
    return at;
}

} // namespace

char* put_int(char* at, int value, int width)
{
    const auto magnitude = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    const int length = (value < 0 ? 1 : 0) + digit_count(magnitude);
    at = put_blanks(at, width - length);
    if (value < 0) {
        *at = '-';
    }
    put_digits_backwards(at + length, magnitude);
    return at + length;
}

char* put_fixed(char* at, double value, int decimals, int width)
{
    assert(decimals >= 0 && decimals <= 9);
    if (is_short_fixed(value)) {
        switch (decimals) {
        case 0:
            return put_short_fixed<0>(at, value, width);
        case 1:
            return put_short_fixed<1>(at, value, width);
        case 2:
            return put_short_fixed<2>(at, value, width);
        case 3:
            return put_short_fixed<3>(at, value, width);
        case 4:
            return put_short_fixed<4>(at, value, width);
        case 5:
            return put_short_fixed<5>(at, value, width);
        case 6:
            return put_short_fixed<6>(at, value, width);
        case 7:
            return put_short_fixed<7>(at, value, width);
        case 8:
            return put_short_fixed<8>(at, value, width);
        case 9:
            return put_short_fixed<9>(at, value, width);
        default:
            break;
        }
    }
    return align_right(at, put_long_fixed(at, value, decimals), width);
}

} // namespace aquifer2d
