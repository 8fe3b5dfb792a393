#include "flow/solution_error.hpp"

#include "flow/relaxation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace aquifer2d {

namespace {

// A double and the error of the operation that rounded to it: together they
// hold the exact sum or product (Knuth's two-sum, and product_error).
struct exact {
    double value;
    double error;
};

exact two_sum(double a, double b)
{
    const double sum = a + b;
    const double b_part = sum - a;
    return {sum, (a - (sum - b_part)) + (b - b_part)};
}

// Veltkamp's split of a into a high half of 26 bits and a low half, each of
// whose products with another half is exact.
exact split(double a)
{
    constexpr double splitter = 134217729.0; // 2^27 + 1
    const double gamma = splitter * a;
    const double high = gamma - (gamma - a);
    return {high, a - high};
}

// Dekker's product of the halves, exact, so the same bits as a correctly
// rounded fused multiply-add's without one (on the x86-64 baseline that is a
// call into the maths library, and some targets' library rounds it wrongly).
// The halves are exact while neither factor nears overflow and the product
// stays far from underflow; beyond that, where extreme conductivities or
// heads take it, the factors are first scaled by powers of two into [0.5,
// 1), exactly, and the error scaled back, rounded once. Only a product that
// is not a normal double, which no section the program accepts forms, is
// left to the fused operation. An exact error is +0, never -0.
inline double halves_error(double a, double b, double product)
{
    const exact x = split(a);
    const exact y = split(b);
    return (((x.value * y.value - product) + x.value * y.error) + x.error * y.value) + x.error * y.error;
}

inline double halves_product_error(double a, double b, double product)
{
    if (a == 0.0 || b == 0.0) {
        return product - product; // +0, or a NaN for an infinite factor, as the fused operation
    }
    constexpr double large = 0x1p500;
    constexpr double small = 0x1p-500;
    if (std::fabs(a) <= large && std::fabs(b) <= large && std::fabs(product) >= small) {
        return halves_error(a, b, product);
    }
    if (!(std::isfinite(product) && std::fabs(product) >= 0x1p-1021)) {
        return std::fma(a, b, -product);
    }
    int a_exponent = 0;
    int b_exponent = 0;
    const double a_scaled = std::frexp(a, &a_exponent);
    const double b_scaled = std::frexp(b, &b_exponent);
    // The product of the scaled factors rounds as the product does, its
    // exponent shifted: both are normal, the product not at the least
    // normal, to which a smaller one may have rounded.
    const int shift = a_exponent + b_exponent;
    return std::ldexp(halves_error(a_scaled, b_scaled, std::ldexp(product, -shift)), shift);
}

exact two_product(double a, double b)
{
    const double product = a * b;
    return {product, halves_product_error(a, b, product)};
}

struct cell_terms {
    double residual;
    double magnitude; // the sum of the magnitudes of the weighted heads
};

// A cell's terms as they are added, in twice a double's precision.
struct cell_sum {
    exact sum{0.0, 0.0};
    double magnitude = 0.0;

    void add_exact(exact term)
    {
        const exact total = two_sum(sum.value, term.value);
        sum = {total.value, sum.error + total.error + term.error};
    }
    void add(double neighbour, double centre, double weight)
    {
        const exact difference = two_sum(neighbour, -centre);
        const exact term = two_product(weight, difference.value);
        add_exact({term.value, term.error + weight * difference.error});
        magnitude += weight * (std::fabs(neighbour) + std::fabs(centre));
    }
    void add_inflow(double inflow)
    {
        add_exact({inflow, 0.0});
        magnitude += std::fabs(inflow);
    }
    cell_terms terms() const { return {sum.value + sum.error, magnitude}; }
};

cell_terms terms_of(const section& s, const section_view& h, int i, int j)
{
    const double centre = h.at(i, j);
    cell_sum c;
    // A neighbour beyond the solved cells counts by the head prescribed
    // there; a closed face, whose mirror equals the cell, not at all.
    const auto add_beyond = [&](int ni, int nj, double weight) {
        if (const std::optional<double> beyond = s.head_beyond(ni, nj)) {
            c.add(*beyond, centre, weight);
        }
    };
    if (j > first_column) {
        c.add(h.at(i, j - 1), centre, s.along(i, j - 1));
    } else {
        add_beyond(i, 0, s.along(i, 0));
    }
    if (j < h.columns) {
        c.add(h.at(i, j + 1), centre, s.along(i, j));
    } else {
        add_beyond(i, h.columns + 1, s.along(i, h.columns));
    }
    if (i > first_row) {
        c.add(h.at(i - 1, j), centre, s.across(i - 1, j));
    } else if (!s.recharged) {
        c.add(h.at(top_row, j), centre, s.across(top_row, j));
    } else {
        c.add_inflow(s.top_inflow);
    }
    if (i < h.solved_rows) {
        c.add(h.at(i + 1, j), centre, s.across(i, j));
    } else {
        add_beyond(h.solved_rows + 1, j, s.across(i, j));
    }
    return c.terms();
}

// Two cells side by side, each lane computed as terms_of computes one
// cell, operation for operation: IEEE arithmetic lane by lane gives the
// same bits, with half the instructions and two chains of additions to
// overlap.
using lanes = double __attribute__((vector_size(16)));
using lane_mask = std::int64_t __attribute__((vector_size(16)));
constexpr int lane_count = 2;

struct exact_lanes {
    lanes value;
    lanes error;
};

lanes load(const double* p)
{
    lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

lanes lanes_of(double x)
{
    return lanes{x, x};
}

lanes absolute(lanes x)
{
    return reinterpret_cast<lanes>(reinterpret_cast<lane_mask>(x) & std::numeric_limits<std::int64_t>::max());
}

exact_lanes two_sum(lanes a, lanes b)
{
    const lanes sum = a + b;
    const lanes b_part = sum - a;
    return {sum, (a - (sum - b_part)) + (b - b_part)};
}

exact_lanes split(lanes a)
{
    const lanes gamma = lanes_of(134217729.0) * a;
    const lanes high = gamma - (gamma - a);
    return {high, a - high};
}

// The lanes' cell_sum, which also notes whether every product's halves were
// exact (halves_product_error's test, without its branches): where one was
// not, the caller takes the cells again one by one.
struct lane_sum {
    exact_lanes sum{lanes{}, lanes{}};
    lanes magnitude{};
    lane_mask halves_exact = lane_mask{} == lane_mask{};

    void add_exact(exact_lanes term)
    {
        const exact_lanes total = two_sum(sum.value, term.value);
        sum = {total.value, sum.error + total.error + term.error};
    }
    void add(lanes neighbour, lanes centre, lanes weight)
    {
        const exact_lanes difference = two_sum(neighbour, -centre);
        const lanes a = weight;
        const lanes b = difference.value;
        const lanes product = a * b;
        constexpr double large = 0x1p500;
        constexpr double small = 0x1p-500;
        // Squares: a factor beyond 2^500 squares to above 2^1000 or to
        // infinity, a NaN compares false.
        halves_exact &= (a * a <= large * large) & (b * b <= large * large) &
                        ((product * product >= small * small) | (a == 0.0) | (b == 0.0));
        const exact_lanes x = split(a);
        const exact_lanes y = split(b);
        const lanes error =
            (((x.value * y.value - product) + x.value * y.error) + x.error * y.value) + x.error * y.error;
        add_exact({product, error + weight * difference.error});
        magnitude += weight * (absolute(neighbour) + absolute(centre));
    }
    void add_inflow(lanes inflow)
    {
        add_exact({inflow, lanes{}});
        magnitude += absolute(inflow);
    }
};

enum class below_kind { cells, head, none };

// The cells j = first .. last of row i, lane_count at a time, first to
// last a multiple of lane_count; false where a product's halves were not
// exact somewhere, and the cells' terms must be taken one by one.
template <bool inflow, below_kind below_is>
bool interior_terms(const section& s, const section_view& h, int i, int first, int last, double* residuals,
                    double* magnitudes)
{
    const double* const cells = h.row(i);
    const double* const above = h.row(i - 1); // the top's heads for the first row
    const double* const below = h.row(i + 1);
    const double* const along = s.along_faces.data() + s.face(i, 0);
    const double* const across_above = s.across_faces.data() + s.face(i - 1, 0);
    const double* const across_below = s.across_faces.data() + s.face(i, 0);
    const lanes base = lanes_of(s.base.head);
    const lanes top_inflow = lanes_of(s.top_inflow);
    lane_mask halves_exact = lane_mask{} == lane_mask{};
    for (int j = first; j <= last; j += lane_count) {
        const lanes centre = load(cells + j);
        lane_sum c;
        c.add(load(cells + j - 1), centre, load(along + j - 1));
        c.add(load(cells + j + 1), centre, load(along + j));
        if constexpr (inflow) {
            c.add_inflow(top_inflow);
        } else {
            c.add(load(above + j), centre, load(across_above + j));
        }
        if constexpr (below_is == below_kind::cells) {
            c.add(load(below + j), centre, load(across_below + j));
        } else if constexpr (below_is == below_kind::head) {
            c.add(base, centre, load(across_below + j));
        }
        halves_exact &= c.halves_exact;
        const lanes residual = c.sum.value + c.sum.error;
        std::memcpy(residuals + (j - first_column), &residual, sizeof residual);
        if (magnitudes != nullptr) {
            std::memcpy(magnitudes + (j - first_column), &c.magnitude, sizeof c.magnitude);
        }
    }
    bool exact_everywhere = true;
    for (int l = 0; l < lane_count; ++l) {
        exact_everywhere = exact_everywhere && halves_exact[l] != 0;
    }
    return exact_everywhere;
}

// terms_of for every cell of row i, columns 1 .. columns into residuals[0
// .. columns - 1] and, unless null, magnitudes[0 .. columns - 1], in the
// same order of operations: the cells within the row without asking, cell
// by cell, which of their faces are sides, top or base.
void row_terms(const section& s, const section_view& h, int i, double* residuals, double* magnitudes)
{
    const int m = h.columns;
    const int first = first_column + 1;
    const int interior = std::max(m - 1 - first_column, 0);
    const int last = first + (interior - interior % lane_count) - 1;
    const bool inflow = i == first_row && s.recharged;
    const below_kind below_is = i < h.solved_rows   ? below_kind::cells
                                : s.base.prescribed ? below_kind::head
                                                    : below_kind::none;
    const auto interior_of = [&]<bool with_inflow>() {
        switch (below_is) {
        case below_kind::cells:
            return interior_terms<with_inflow, below_kind::cells>(s, h, i, first, last, residuals,
                                                                  magnitudes);
        case below_kind::head:
            return interior_terms<with_inflow, below_kind::head>(s, h, i, first, last, residuals, magnitudes);
        case below_kind::none:
            break;
        }
        return interior_terms<with_inflow, below_kind::none>(s, h, i, first, last, residuals, magnitudes);
    };
    const bool exact_everywhere =
        inflow ? interior_of.template operator()<true>() : interior_of.template operator()<false>();
    const auto one_by_one = [&](int j) {
        const cell_terms t = terms_of(s, h, i, j);
        residuals[j - first_column] = t.residual;
        if (magnitudes != nullptr) {
            magnitudes[j - first_column] = t.magnitude;
        }
    };
    for (int j = first_column; j <= m; ++j) {
        if (j < first || j > last || !exact_everywhere) {
            one_by_one(j);
        }
    }
}

// Units of the last place a head may be off by once rounded, and the
// rounding of the flow's own difference, product and quotient.
constexpr double rounding_units = 4.0;

} // namespace

double product_error(double a, double b, double product)
{
    return halves_product_error(a, b, product);
}

bool all_finite(const section_view& h)
{
    for (int i = top_row; i <= h.solved_rows; ++i) {
        for (int j = first_column; j <= h.columns; ++j) {
            if (!std::isfinite(h.at(i, j))) {
                return false;
            }
        }
    }
    return true;
}

double cell_residual(const section& s, const section_view& h, int i, int j)
{
    return terms_of(s, h, i, j).residual;
}

void row_residuals(const section& s, const section_view& h, int i, double* residuals)
{
    row_terms(s, h, i, residuals, nullptr);
}

double relative_residual(const section& s, const section_view& h)
{
    double residual = 0.0;
    double magnitude = 0.0;
    const auto width = static_cast<std::size_t>(h.columns);
    std::vector<double> residuals(width);
    std::vector<double> magnitudes(width);
    for (int i = first_row; i <= h.solved_rows; ++i) {
        row_terms(s, h, i, residuals.data(), magnitudes.data());
        for (std::size_t k = 0; k < width; ++k) {
            residual += std::fabs(residuals[k]);
            magnitude += magnitudes[k];
        }
    }
    return magnitude > 0.0 ? residual / magnitude : 0.0;
}

std::vector<double> top_flow_rounding(const section& s, const section_view& h)
{
    constexpr double unit = std::numeric_limits<double>::epsilon() / 2.0;
    std::vector<double> rounding(static_cast<std::size_t>(h.columns) + 1, 0.0);
    for (int j = first_column; j <= h.columns; ++j) {
        const double heads = std::fabs(h.at(top_row, j)) + std::fabs(h.at(first_row, j));
        rounding[static_cast<std::size_t>(j)] = rounding_units * unit * heads * s.across(top_row, j);
    }
    return rounding;
}

double head_face_rounding(const section& s, const section_view& h)
{
    constexpr double unit = std::numeric_limits<double>::epsilon() / 2.0;
    double rounding = 0.0;
    for_each_head_face(s, [&](int i, int j, double conductance, double prescribed) {
        rounding += rounding_units * unit * (std::fabs(prescribed) + std::fabs(h.at(i, j))) * conductance;
    });
    return rounding;
}

sweep_error estimate_sweep_error(const section& s, const sweep_settings& settings, const section_view& swept)
{
    // Enough sweeps for the contraction to show through the first ones'
    // transients, few against any solve.
    constexpr int further_sweeps = 8;
    std::vector<double> copy(swept.cells, swept.cells + (swept.solved_rows + 2) * swept.stride);
    const section_view g{swept.solved_rows, swept.columns, swept.stride, copy.data()};
    // The cells whose corrections reach a boundary's flow, those of the
    // section's rim: the first and last solved rows, the first and last
    // columns.
    std::vector<std::ptrdiff_t> rim;
    for (int i = first_row; i <= g.solved_rows; ++i) {
        for (int j = first_column; j <= g.columns; ++j) {
            if (i == first_row || i == g.solved_rows || j == first_column || j == g.columns) {
                rim.push_back(i * g.stride + j);
            }
        }
    }
    std::vector<double> before(rim.size());
    std::vector<double> seen(rim.size(), 0.0); // the corrections received
    std::vector<double> last(rim.size(), 0.0); // those of the last sweep
    for (std::size_t k = 0; k < rim.size(); ++k) {
        before[k] = g.cells[rim[k]];
    }
    double first_sum = 0.0;
    double last_sum = 0.0;
    for (int k = 1; k <= further_sweeps; ++k) {
        last_sum = relax_sweep(s, settings, g);
        first_sum = k == 1 ? last_sum : first_sum;
        for (std::size_t c = 0; c < rim.size(); ++c) {
            const double after = g.cells[rim[c]];
            last[c] = std::fabs(after - before[c]);
            seen[c] += last[c];
            before[c] = after;
        }
    }

    sweep_error error{};
    if (first_sum == 0.0) {
        error.contraction = 0.0; // already a fixed point of the sweep
    } else {
        error.contraction = std::pow(last_sum / first_sum, 1.0 / (further_sweeps - 1));
    }
    // Heads right to their rounding are no fixed point: each update rounds,
    // and the over-relaxation stretches that by up to omega / (2 - omega),
    // so the sums go up and down at that level and contract no more. Then
    // the corrections seen are the whole error.
    double heads = 0.0;
    for (int i = first_row; i <= g.solved_rows; ++i) {
        for (int j = first_column; j <= g.columns; ++j) {
            heads += std::fabs(g.row(i)[j]);
        }
    }
    constexpr double unit = std::numeric_limits<double>::epsilon() / 2.0;
    const double stretch = settings.omega / (2.0 - settings.omega);
    error.at_rounding = last_sum <= 4.0 * stretch * unit * heads;
    const bool at_rounding = error.at_rounding;
    // A contraction within 1e-9 of 1 is not measured by sums that are
    // themselves rounded: it says nothing of how far the heads have to go.
    constexpr double least_measurable = 1e-9;
    const bool contracts = at_rounding || error.contraction < 1.0 - least_measurable; // false for a NaN too
    const double tail = at_rounding || !contracts ? 0.0 : error.contraction / (1.0 - error.contraction);
    // Twice what the corrections add up to: the contraction is measured
    // over a few sweeps, not known, and the geometric tail is exact only in
    // the limit.
    constexpr double margin = 2.0;
    const auto still_to_come = [&](int i, int j) {
        const auto at = std::lower_bound(rim.begin(), rim.end(), i * g.stride + j);
        const auto c = static_cast<std::size_t>(at - rim.begin());
        return margin * (seen[c] + last[c] * tail);
    };
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    error.top = top_flow_rounding(s, swept);
    for (int j = first_column; j <= g.columns; ++j) {
        double& top = error.top[static_cast<std::size_t>(j)];
        top = contracts ? top + still_to_come(first_row, j) * s.across(top_row, j) : unbounded;
    }
    error.boundaries = head_face_rounding(s, swept);
    for_each_head_face(s, [&](int i, int j, double conductance, double) {
        error.boundaries = contracts ? error.boundaries + still_to_come(i, j) * conductance : unbounded;
    });
    return error;
}

std::vector<double> column_residuals(const section& s, const section_view& h)
{
    std::vector<double> residuals(static_cast<std::size_t>(h.columns) + 1, 0.0);
    std::vector<double> row(static_cast<std::size_t>(h.columns));
    for (int i = first_row; i <= h.solved_rows; ++i) {
        row_residuals(s, h, i, row.data());
        for (int j = first_column; j <= h.columns; ++j) {
            residuals[static_cast<std::size_t>(j)] +=
                std::fabs(row[static_cast<std::size_t>(j - first_column)]);
        }
    }
    return residuals;
}

double total_residual(const section& s, const section_view& h)
{
    return total_error(column_residuals(s, h));
}

double total_error(const std::vector<double>& top_error)
{
    double total = 0.0;
    for (std::size_t j = first_column; j < top_error.size(); ++j) {
        total += top_error[j];
    }
    return total;
}

} // namespace aquifer2d
