#include "flow/transform_solver.hpp"

#include "flow/solution_error.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <type_traits>
#include <vector>

#if AQUIFER2D_FFTW
#include <fftw3.h>
#endif

namespace aquifer2d {

namespace {

bool same_bits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

row_transform transform_of(bool left_head, bool right_head)
{
    if (left_head == right_head) {
        return left_head ? row_transform::sine : row_transform::cosine;
    }
    return left_head ? row_transform::quarter_wave_sine : row_transform::quarter_wave_cosine;
}

// A section that separates: its transform, the conductance a_i of the faces
// along each row (1 .. solved_rows) and c_i of those under it (0 ..
// solved_rows), zero where a face enters no equation.
struct separated_rows {
    row_transform transform;
    std::vector<double> along;
    std::vector<double> across;
};

std::optional<separated_rows> separate(const section& s)
{
    const int n = s.solved_rows;
    const int m = s.columns;
    const auto rows = static_cast<std::size_t>(n) + 1;
    separated_rows separated{transform_of(s.left.prescribed, s.right.prescribed),
                             std::vector<double>(rows, 0.0), std::vector<double>(rows, 0.0)};
    for (int i = first_row; i <= n; ++i) {
        // A row of one column has no face between cells: its head's face,
        // if it has one, says what a_i is.
        const double a = m > 1 ? s.along(i, 1) : 0.5 * s.along(i, s.left.prescribed ? 0 : m);
        for (int j = 2; j < m; ++j) {
            if (!same_bits(s.along(i, j), a)) {
                return std::nullopt;
            }
        }
        if ((s.left.prescribed && !same_bits(s.along(i, 0), 2.0 * a)) ||
            (s.right.prescribed && !same_bits(s.along(i, m), 2.0 * a))) {
            return std::nullopt;
        }
        separated.along[static_cast<std::size_t>(i)] = a;
    }
    for (int i = top_row; i <= n; ++i) {
        const bool enters = i == top_row ? !s.recharged : i < n || s.base.prescribed;
        if (!enters) {
            continue;
        }
        const double c = s.across(i, first_column);
        for (int j = first_column + 1; j <= m; ++j) {
            if (!same_bits(s.across(i, j), c)) {
                return std::nullopt;
            }
        }
        separated.across[static_cast<std::size_t>(i)] = c;
    }
    return separated;
}

} // namespace

std::optional<row_transform> separating_transform(const section& s)
{
    const std::optional<separated_rows> separated = separate(s);
    return separated ? std::optional(separated->transform) : std::nullopt;
}

#if AQUIFER2D_FFTW

namespace {

// Mode k's eigenvalue of the row's second difference, 4 sin^2(theta / 2) for
// the mode's frequency theta: a sine, not 2 - 2 cos(theta), which would lose
// the low modes' eigenvalues, of order (pi / m)^2, to cancellation.
double eigenvalue(row_transform t, int k, int m)
{
    const double frequency = t == row_transform::cosine ? k : t == row_transform::sine ? k + 1.0 : k + 0.5;
    const double half = std::sin(std::numbers::pi * frequency / (2.0 * m));
    return 4.0 * half * half;
}

// The known terms of cell (i, j)'s equation: each prescribed head beyond
// its faces times the face's conductance, and its recharge.
double known_terms(const section& s, int i, int j)
{
    double known = 0.0;
    if (i == first_row) {
        known += s.recharged ? s.top_inflow : s.across(top_row, j) * s.top[static_cast<std::size_t>(j)];
    }
    if (j == first_column && s.left.prescribed) {
        known += s.along(i, 0) * s.left.head;
    }
    if (j == s.columns && s.right.prescribed) {
        known += s.along(i, s.columns) * s.right.head;
    }
    if (i == s.solved_rows && s.base.prescribed) {
        known += s.across(i, j) * s.base.head;
    }
    return known;
}

// The prescribed top and the ghost cells around the solved heads, as
// solve_direct leaves them.
void store_boundaries(const section& s, const section_view& g)
{
    const int n = g.solved_rows;
    const int m = g.columns;
    for (int j = first_column; j <= m; ++j) {
        g.row(top_row)[j] = s.top[static_cast<std::size_t>(j)];
    }
    for (int i = first_row; i <= n; ++i) {
        double* const cells = g.row(i);
        cells[0] = s.head_beyond(i, 0).value_or(cells[1]);
        cells[m + 1] = s.head_beyond(i, m + 1).value_or(cells[m]);
    }
    for (int j = first_column; j <= m; ++j) {
        g.row(n + 1)[j] = s.head_beyond(n + 1, j).value_or(g.row(n)[j]);
    }
}

using plan_pointer = std::unique_ptr<std::remove_pointer_t<fftw_plan>, decltype(&fftw_destroy_plan)>;

// The transforms of all rows at once, in place in `rows` (solved_rows rows
// of m values).
plan_pointer plan_rows(std::vector<double>& rows, int n, int m, fftw_r2r_kind kind)
{
    // FFTW_ESTIMATE: the plan depends on the sizes alone, not on timings,
    // so that a run's heads are the same bits every time.
    return {fftw_plan_many_r2r(1, &m, n, rows.data(), nullptr, 1, m, rows.data(), nullptr, 1, m, &kind,
                               FFTW_ESTIMATE),
            &fftw_destroy_plan};
}

// The tridiagonal systems down the columns, one for each mode k,
//
//   (c_{i-1} + c_i + a_i lambda_k) x_i - c_{i-1} x_{i-1} - c_i x_{i+1} = b_i,
//
// factored by Gaussian elimination without pivoting, which is stable as
// each is diagonally dominant: the reciprocals of the pivots, row by row,
// every mode of a row together.
bool factor_modes(const separated_rows& rows, double scale, int n, int m, std::vector<double>& inverse_pivots)
{
    const auto width = static_cast<std::size_t>(m);
    std::vector<double> eigenvalues(width);
    for (int k = 0; k < m; ++k) {
        eigenvalues[static_cast<std::size_t>(k)] = eigenvalue(rows.transform, k, m);
    }
    inverse_pivots.assign(static_cast<std::size_t>(n) * width, 0.0);
    for (int i = first_row; i <= n; ++i) {
        const auto row = static_cast<std::size_t>(i);
        const double a = rows.along[row] / scale;
        const double above = rows.across[row - 1] / scale;
        const double below = rows.across[row] / scale;
        double* const pivots = inverse_pivots.data() + (row - 1) * width;
        const double* const previous = i > first_row ? pivots - width : nullptr;
        for (std::size_t k = 0; k < width; ++k) {
            double pivot = (above + below) + a * eigenvalues[k];
            if (previous != nullptr) {
                pivot -= above * (above * previous[k]);
            }
            if (!(pivot > 0.0 && pivot < std::numeric_limits<double>::infinity())) {
                return false;
            }
            pivots[k] = 1.0 / pivot;
        }
    }
    return true;
}

// Solves the factored systems for the modes in `modes` (row by row), in
// place, and multiplies the solution by `normalisation`, the inverse
// transform's factor.
void solve_modes(const separated_rows& rows, double scale, const std::vector<double>& inverse_pivots,
                 double normalisation, int n, int m, std::vector<double>& modes)
{
    const auto width = static_cast<std::size_t>(m);
    for (int i = first_row; i <= n; ++i) {
        const auto row = static_cast<std::size_t>(i);
        double* const x = modes.data() + (row - 1) * width;
        if (i == first_row) {
            for (std::size_t k = 0; k < width; ++k) {
                x[k] *= normalisation;
            }
            continue;
        }
        const double above = rows.across[row - 1] / scale;
        const double* const previous_pivots = inverse_pivots.data() + (row - 2) * width;
        const double* const previous = x - width;
        for (std::size_t k = 0; k < width; ++k) {
            x[k] = x[k] * normalisation + above * (previous_pivots[k] * previous[k]);
        }
    }
    for (int i = n; i >= first_row; --i) {
        const auto row = static_cast<std::size_t>(i);
        double* const x = modes.data() + (row - 1) * width;
        const double* const pivots = inverse_pivots.data() + (row - 1) * width;
        if (i == n) {
            for (std::size_t k = 0; k < width; ++k) {
                x[k] *= pivots[k];
            }
            continue;
        }
        const double below = rows.across[row] / scale;
        const double* const next = x + width;
        for (std::size_t k = 0; k < width; ++k) {
            x[k] = (x[k] + below * next[k]) * pivots[k];
        }
    }
}

struct transform_kinds {
    fftw_r2r_kind forward;
    fftw_r2r_kind inverse;
};

transform_kinds kinds_of(row_transform t)
{
    switch (t) {
    case row_transform::cosine:
        return {FFTW_REDFT10, FFTW_REDFT01};
    case row_transform::sine:
        return {FFTW_RODFT10, FFTW_RODFT01};
    case row_transform::quarter_wave_cosine:
        return {FFTW_REDFT11, FFTW_REDFT11};
    case row_transform::quarter_wave_sine:
        return {FFTW_RODFT11, FFTW_RODFT11};
    }
    return {FFTW_REDFT10, FFTW_REDFT01};
}

// The cosine and sine transforms of a row (FFTW's REDFT10 and RODFT10, and
// their inverses REDFT01 and RODFT01) by a real-to-complex transform of the
// row's values reordered, evens ascending and odds descending (Makhoul's
// algorithm), and a rotation of each of its coefficients: FFTW's r2r kinds
// of these sizes have no vectorised codelets, its real-to-complex
// transforms have. The sine's are the cosine's of the values of
// alternating sign, its modes in reverse order. One row at a time through
// one row's scratch, which stays in cache and needs no memory beyond it.
struct real_plans {
    std::unique_ptr<double, decltype(&fftw_free)> scratch; // 2 (m / 2 + 1) values
    plan_pointer forward;
    plan_pointer inverse;
    std::vector<double> cosines; // cos(pi k / 2 m), k = 0 .. m
    std::vector<double> sines;   // sin(pi k / 2 m)
};

// The transforms of a section's rows: the cosine's and sine's by real
// plans, the quarter-wave ones by FFTW's r2r kinds over all rows at once.
struct row_plans {
    bool sine;
    std::optional<real_plans> real;
    plan_pointer forward{nullptr, &fftw_destroy_plan};
    plan_pointer inverse{nullptr, &fftw_destroy_plan};
};

// FFTW's allocator aborts where it finds no memory, in its planner and in
// its execution of these plans too (buffers, for most sizes, freed before
// it returns), where the program's own allocations throw. Memory enough
// for all of it, had by the program's allocator and given back just before
// the planner runs, is there for FFTW, as nothing else allocates between
// the planning and the last transform: by column 16 doubles, half again
// the most its plans and their execution were seen to hold (for sizes
// twice a prime), and the planner's own tables.
void reserve_for_fftw(int m)
{
    const std::size_t bytes =
        16 * sizeof(double) * (static_cast<std::size_t>(m) + 1) + (std::size_t{1} << 20);
    // Volatile, so that the pair is not removed as an allocation that
    // nothing uses.
    void* volatile reserved = ::operator new(bytes);
    ::operator delete(reserved);
}

// All the transforms' memory the program's own allocator had first: what
// FFTW plans and executes after it is reserved for it.
std::optional<row_plans> plan_transforms(row_transform t, std::vector<double>& rows, int n, int m)
{
    row_plans plans;
    plans.sine = t == row_transform::sine;
    if (t == row_transform::quarter_wave_cosine || t == row_transform::quarter_wave_sine) {
        const transform_kinds kinds = kinds_of(t);
        reserve_for_fftw(m);
        plans.forward = plan_rows(rows, n, m, kinds.forward);
        plans.inverse = plan_rows(rows, n, m, kinds.inverse);
        if (!plans.forward || !plans.inverse) {
            return std::nullopt;
        }
        return plans;
    }
    const auto half = static_cast<std::size_t>(m / 2 + 1);
    real_plans real{{fftw_alloc_real(2 * half), &fftw_free},
                    {nullptr, &fftw_destroy_plan},
                    {nullptr, &fftw_destroy_plan},
                    std::vector<double>(static_cast<std::size_t>(m) + 1),
                    std::vector<double>(static_cast<std::size_t>(m) + 1)};
    if (!real.scratch) {
        throw std::bad_alloc();
    }
    double* const scratch = real.scratch.get();
    auto* const spectrum = reinterpret_cast<fftw_complex*>(scratch);
    reserve_for_fftw(m);
    // FFTW_ESTIMATE, as for the rows' plans.
    real.forward = {fftw_plan_dft_r2c_1d(m, scratch, spectrum, FFTW_ESTIMATE), &fftw_destroy_plan};
    real.inverse = {fftw_plan_dft_c2r_1d(m, spectrum, scratch, FFTW_ESTIMATE), &fftw_destroy_plan};
    if (!real.forward || !real.inverse) {
        return std::nullopt;
    }
    for (int k = 0; k <= m; ++k) {
        const double angle = std::numbers::pi * k / (2.0 * m);
        real.cosines[static_cast<std::size_t>(k)] = std::cos(angle);
        real.sines[static_cast<std::size_t>(k)] = std::sin(angle);
    }
    plans.real = std::move(real);
    return plans;
}

// y = REDFT10(x), or RODFT10 for the sine: V, the transform of the values
// reordered, gives y_k = 2 Re(exp(-i pi k / 2 m) V_k), V_{m-k} = conj(V_k).
void forward_row(const real_plans& p, bool sine, double* row, int m)
{
    double* const s = p.scratch.get();
    const double odd_sign = sine ? -1.0 : 1.0;
    for (int j = 0; 2 * j < m; ++j) {
        s[j] = row[2 * j];
    }
    for (int j = 0; 2 * j + 1 < m; ++j) {
        s[m - 1 - j] = odd_sign * row[2 * j + 1];
    }
    fftw_execute(p.forward.get());
    const double* const c = p.cosines.data();
    const double* const sn = p.sines.data();
    for (int k = 0; k < m; ++k) {
        const int from = k <= m / 2 ? k : m - k;
        const double re = s[2 * from];
        const double im = k <= m / 2 ? s[2 * from + 1] : -s[2 * from + 1];
        const double y = 2.0 * (c[k] * re + sn[k] * im);
        row[sine ? m - 1 - k : k] = y;
    }
}

// x = REDFT01(y), or RODFT01 for the sine (the cosine's of y reversed, of
// alternating sign): V_k = exp(i pi k / 2 m) (y_k - i y_{m-k}), y_m = 0,
// transformed back gives the values reordered.
void inverse_row(const real_plans& p, bool sine, double* row, int m)
{
    double* const s = p.scratch.get();
    const double* const c = p.cosines.data();
    const double* const sn = p.sines.data();
    const auto y = [&](int k) { return k == m ? 0.0 : sine ? row[m - 1 - k] : row[k]; };
    for (int k = 0; k <= m / 2; ++k) {
        const double a = y(k);
        const double b = y(m - k);
        s[2 * k] = c[k] * a + sn[k] * b;
        s[2 * k + 1] = sn[k] * a - c[k] * b;
    }
    fftw_execute(p.inverse.get());
    const double odd_sign = sine ? -1.0 : 1.0;
    for (int j = 0; 2 * j < m; ++j) {
        row[2 * j] = s[j];
    }
    for (int j = 0; 2 * j + 1 < m; ++j) {
        row[2 * j + 1] = odd_sign * s[m - 1 - j];
    }
}

// Every row transformed in place, forward to the modes or back.
void transform_rows(const row_plans& plans, std::vector<double>& rows, int n, int m, bool forward)
{
    if (!plans.real) {
        fftw_execute(forward ? plans.forward.get() : plans.inverse.get());
        return;
    }
    for (int i = 0; i < n; ++i) {
        double* const row = rows.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(m);
        if (forward) {
            forward_row(*plans.real, plans.sine, row, m);
        } else {
            inverse_row(*plans.real, plans.sine, row, m);
        }
    }
}

} // namespace

bool transform_solver_built()
{
    return true;
}

bool solve_by_transform(const section& s, const section_view& g, direct_refinement& refinement)
{
    const std::optional<separated_rows> separated = separate(s);
    if (!separated) {
        return false;
    }
    const separated_rows& rows = *separated;
    const int n = g.solved_rows;
    const int m = g.columns;
    const auto width = static_cast<std::size_t>(m);
    const auto at = [width](int i, int j) {
        return static_cast<std::size_t>(i - 1) * width + static_cast<std::size_t>(j - 1);
    };

    // Divided by a power of two near the largest sum of a cell's
    // conductances, exactly, the systems have pivots of order one whatever
    // the conductivities' scale, and the transforms' sums of a row's terms
    // cannot overflow; a power of two changes no bit of the solution that
    // does not underflow.
    double largest = 0.0;
    for (int i = first_row; i <= n; ++i) {
        const auto row = static_cast<std::size_t>(i);
        largest = std::max(largest, (rows.across[row - 1] + rows.across[row]) + 4.0 * rows.along[row]);
    }
    const double scale = largest > 0.0 ? std::ldexp(1.0, std::ilogb(largest)) : 1.0;

    std::vector<double> inverse_pivots;
    if (!factor_modes(rows, scale, n, m, inverse_pivots)) {
        return false;
    }
    std::vector<double> work(static_cast<std::size_t>(n) * width);
    const std::optional<row_plans> plans = plan_transforms(rows.transform, work, n, m);
    if (!plans) {
        return false;
    }
    // Both transforms unnormalised, the pair multiplies by 2 m.
    const double normalisation = 1.0 / (2.0 * m);
    const auto solve = [&] {
        transform_rows(*plans, work, n, m, true);
        solve_modes(rows, scale, inverse_pivots, normalisation, n, m, work);
        transform_rows(*plans, work, n, m, false);
    };

    for (int i = first_row; i <= n; ++i) {
        for (int j = first_column; j <= m; ++j) {
            work[at(i, j)] = known_terms(s, i, j) / scale;
        }
    }
    solve();
    for (int i = first_row; i <= n; ++i) {
        std::copy_n(work.data() + at(i, first_column), width, g.row(i) + first_column);
    }
    store_boundaries(s, g);

    // The same refinement as the factorisation's: each step's correction is
    // the error of the heads before it, and steps go on while it is above
    // the heads' rounding and shrinking.
    constexpr int most_steps = 4;
    double last_size = std::numeric_limits<double>::infinity();
    for (refinement.steps = 1; refinement.steps <= most_steps; ++refinement.steps) {
        for (int i = first_row; i <= n; ++i) {
            double* const residuals = work.data() + at(i, first_column);
            row_residuals(s, g, i, residuals);
            for (std::size_t k = 0; k < width; ++k) {
                residuals[k] /= scale;
            }
        }
        solve();
        double size = 0.0;
        double heads = 0.0;
        for (int i = first_row; i <= n; ++i) {
            double* const cells = g.row(i);
            for (int j = first_column; j <= m; ++j) {
                const double correction = work[at(i, j)];
                cells[j] += correction;
                size = std::max(size, std::fabs(correction));
                heads = std::max(heads, std::fabs(cells[j]));
            }
        }
        store_boundaries(s, g);
        const double rounding = 4.0 * std::numeric_limits<double>::epsilon() * heads;
        if (!(size > rounding && size < last_size / 2.0) || refinement.steps == most_steps) {
            break;
        }
        last_size = size;
    }

    std::vector<double>& top_error = refinement.top_error;
    top_error = top_flow_rounding(s, g);
    for (int j = first_column; j <= m; ++j) {
        top_error[static_cast<std::size_t>(j)] += std::fabs(work[at(first_row, j)]) * s.across(top_row, j);
    }
    refinement.boundary_error = head_face_rounding(s, g);
    for_each_head_face(s, [&](int i, int j, double conductance, double) {
        refinement.boundary_error += std::fabs(work[at(i, j)]) * conductance;
    });
    return true;
}

#else

// A build without FFTW: every section is factored.
bool transform_solver_built()
{
    return false;
}

bool solve_by_transform(const section&, const section_view&, direct_refinement&)
{
    return false;
}

#endif

} // namespace aquifer2d
