// The update of one cell, shared by every way of sweeping the grid so that
// they can differ only in the order in which they visit the cells.
//
// T is double for the literal sweep, or a vector of doubles whose lanes hold
// independent cells: each lane then performs, operation for operation and
// rounding for rounding, what the literal sweep performs for its cell.
//
// The functions have internal linkage on purpose: translation units compiled
// for different instruction sets each keep their own copy, so the linker can
// never hand one of them another's wide instructions.
#pragma once

#include "flow/grid.hpp"

#include <cmath>
#include <type_traits>

namespace aquifer2d {
namespace {

// The divisor of the Gauss-Seidel value, and the plain division by it.
inline constexpr double weight_sum = 2.0 * ax + 2.0 * ay;

struct divide_by_weight_sum {
    template <class T>
    [[gnu::always_inline]] T operator()(T x) const
    {
        return x / weight_sum;
    }
};

// Over-relaxed Gauss-Seidel update. The plain Gauss-Seidel value g is the
// weighted mean of the four neighbours, summed above, below, left, right in
// that order; the correction g - old is then stretched by omega and added to
// the old value (not written as a weighted mean of g and old, which would
// round differently). `divide` divides by the weight sum: the literal sweep
// divides, a fast pass may use an operation proven to give the same bits.
// The two halves are there on their own for a pass that interleaves them
// across cells; relax_cell is the one statement of the update.
template <class T, class Divide = divide_by_weight_sum>
[[gnu::always_inline]] inline T gauss_seidel_value(T above, T below, T left, T right, Divide divide = {})
{
    return divide(ay * above + ay * below + ax * left + ax * right);
}

template <class T>
[[gnu::always_inline]] inline T over_relax(T g, T old)
{
    return (g - old) * omega + old;
}

template <class T, class Divide = divide_by_weight_sum>
[[gnu::always_inline]] inline T relax_cell(T above, T below, T left, T right, T old, Divide divide = {})
{
    return over_relax(gauss_seidel_value(above, below, left, right, divide), old);
}

// |x|: x with its sign bit cleared, which is what fabs does; a vector has
// its lanes' sign bits cleared through its integer view.
template <class T>
[[gnu::always_inline]] inline T magnitude(T x)
{
    if constexpr (std::is_floating_point_v<T>) {
        return std::fabs(x);
    } else {
        using bits = decltype(x < x);
        return (T)((bits)x & ~(bits)(-T{}));
    }
}

// |old - updated|, the difference rounded to double first.
template <class T>
[[gnu::always_inline]] inline T correction(T old, T updated)
{
    return magnitude(old - updated);
}

} // namespace
} // namespace aquifer2d
