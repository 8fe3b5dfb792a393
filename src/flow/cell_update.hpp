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

// The weights of the stencil, face by face, their sum and the relaxation
// factor: the fixed problem's constants, known to the compiler, or those of
// a cell of a section posed at run time, its faces' conductances. A sweep
// reads them as w.above, w.below, w.left, w.right, w.sum and w.omega either
// way, so that there is one statement of the update for both.
struct fixed_weights {
    static constexpr double above = aquifer2d::ay;
    static constexpr double below = aquifer2d::ay;
    static constexpr double left = aquifer2d::ax;
    static constexpr double right = aquifer2d::ax;
    static constexpr double sum = 2.0 * ax + 2.0 * ay;
    static constexpr double omega = aquifer2d::omega;
};

struct face_weights {
    double above;
    double below;
    double left;
    double right;
    double sum; // (above + below) + (left + right)
    double omega;
    double source; // the flow a cell receives besides its faces', recharge
};

namespace {

// The divisor of the fixed problem's Gauss-Seidel value, and the plain
// division by it.
inline constexpr double weight_sum = fixed_weights::sum;

struct divide_by_weight_sum {
    template <class T>
    [[gnu::always_inline]] T operator()(T x) const
    {
        return x / weight_sum;
    }
};

// Over-relaxed Gauss-Seidel update. The plain Gauss-Seidel value g is the
// weighted mean of the four neighbours, summed above, below, left, right in
// that order, and for a section's cell with its source added last; the correction g - old is then stretched
// by omega and added to the old value (not written as a weighted mean of g and old, which would round
// differently). The fixed problem's fast passes divide with `divide`, an operation proven to give the bits of
// the plain division, and use the two halves on their own to interleave them across cells; relax_cell is the
// one statement of the update, for any weights.
template <class T, class Weights = fixed_weights>
[[gnu::always_inline]] inline T weighted_neighbours(T above, T below, T left, T right, const Weights& w = {})
{
    return w.above * above + w.below * below + w.left * left + w.right * right;
}

template <class T, class Divide = divide_by_weight_sum>
[[gnu::always_inline]] inline T gauss_seidel_value(T above, T below, T left, T right, Divide divide = {})
{
    return divide(weighted_neighbours(above, below, left, right));
}

template <class T, class Weights = fixed_weights>
[[gnu::always_inline]] inline T over_relax(T g, T old, const Weights& w = {})
{
    return (g - old) * w.omega + old;
}

template <class T, class Weights = fixed_weights>
[[gnu::always_inline]] inline T relax_cell(T above, T below, T left, T right, T old, const Weights& w = {})
{
    T weighted = weighted_neighbours(above, below, left, right, w);
    if constexpr (std::is_same_v<Weights, face_weights>) {
        // Only where there is one: the addition would lengthen every cell's
        // chain of dependent operations.
        if (w.source != 0.0) {
            weighted = weighted + w.source;
        }
    }
    return over_relax(weighted / w.sum, old, w);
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
