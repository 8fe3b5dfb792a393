#include "flow/direct_system.hpp"

#include "flow/solution_error.hpp"

#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace aquifer2d {

namespace {

void store_heads(const section& s, const section_view& g, const Eigen::VectorXd& heads)
{
    const int n = g.solved_rows;
    const int m = g.columns;
    for (int j = 1; j <= m; ++j) {
        g.row(top_row)[j] = s.top[static_cast<std::size_t>(j)];
    }
    for (int i = 1; i <= n; ++i) {
        double* const cells = g.row(i);
        for (int j = 1; j <= m; ++j) {
            cells[j] = heads[static_cast<Eigen::Index>(i - 1) * m + (j - 1)];
        }
        cells[0] = s.head_beyond(i, 0).value_or(cells[1]);
        cells[m + 1] = s.head_beyond(i, m + 1).value_or(cells[m]);
    }
    for (int j = 1; j <= m; ++j) {
        g.row(n + 1)[j] = s.head_beyond(n + 1, j).value_or(g.row(n)[j]);
    }
}

} // namespace

direct_system assemble_direct_system(const section& s, const section_view& g)
{
    const int n = g.solved_rows;
    const int m = g.columns;
    const auto unknown = [m](int i, int j) { return static_cast<Eigen::Index>(i - 1) * m + (j - 1); };
    const Eigen::Index unknowns = static_cast<Eigen::Index>(n) * m;
    // Divided by the largest sum of a cell's conductances, the same
    // equations with a diagonal of order one, whatever the conductivities'
    // scale: the factorisation sees pivots of order one, not of order kx.
    double scale = 0.0;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= m; ++j) {
            scale =
                std::max(scale, (s.across(i - 1, j) + s.across(i, j)) + (s.along(i, j - 1) + s.along(i, j)));
        }
    }

    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(static_cast<std::size_t>(unknowns) * 5);
    Eigen::VectorXd known = Eigen::VectorXd::Zero(unknowns);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= m; ++j) {
            const Eigen::Index row = unknown(i, j);
            double diagonal = 0.0;
            // A closed face adds nothing, its ghost neighbour equals the cell,
            // and a prescribed head goes to the right-hand side.
            const auto neighbour = [&](int ni, int nj, double conductance) {
                const double weight = conductance / scale;
                if (ni < 1 || ni > n || nj < 1 || nj > m) {
                    if (const std::optional<double> beyond = s.head_beyond(ni, nj)) {
                        diagonal += weight;
                        known[row] += weight * *beyond;
                    }
                    return;
                }
                diagonal += weight;
                if (unknown(ni, nj) < row) {
                    // The lower triangle is all the factorisation reads.
                    entries.emplace_back(row, unknown(ni, nj), -weight);
                }
            };
            if (i == first_row) {
                known[row] += s.top_inflow / scale;
            }
            neighbour(i, j - 1, s.along(i, j - 1));
            neighbour(i, j + 1, s.along(i, j));
            neighbour(i - 1, j, s.across(i - 1, j));
            neighbour(i + 1, j, s.across(i, j));
            entries.emplace_back(row, row, diagonal);
        }
    }
    direct_system system{Eigen::SparseMatrix<double>(unknowns, unknowns), std::move(known), scale};
    system.lower.setFromTriplets(entries.begin(), entries.end());
    return system;
}

bool solve_and_refine(const section& s, const section_view& g, const direct_system& system,
                      const factored_solve& solve, direct_refinement& refinement)
{
    const int n = g.solved_rows;
    const int m = g.columns;
    const auto unknown = [m](int i, int j) { return static_cast<Eigen::Index>(i - 1) * m + (j - 1); };
    const double scale = system.scale;
    Eigen::VectorXd heads;
    if (!solve(system.known, heads)) {
        return false;
    }
    store_heads(s, g, heads);

    // Refinement. Where kx / ky is large the factorisation is exact to
    // rounding in each equation, yet the level of each row, which the small
    // vertical terms alone decide, can be off far beyond the heads' rounding
    // and the budget with it; a residual carried in twice the precision sees
    // that error and the same factor removes it. Each step's correction is
    // the error of the heads before it, so the last one bounds what is left:
    // steps go on while it is above the heads' rounding and shrinking.
    constexpr int most_steps = 4;
    Eigen::VectorXd residual(system.known.size());
    Eigen::VectorXd correction;
    double last_size = std::numeric_limits<double>::infinity();
    for (refinement.steps = 1; refinement.steps <= most_steps; ++refinement.steps) {
        for (int i = 1; i <= n; ++i) {
            row_residuals(s, g, i, residual.data() + unknown(i, 1));
        }
        residual /= scale;
        if (!solve(residual, correction)) {
            return false;
        }
        heads += correction;
        store_heads(s, g, heads);
        const double size = correction.lpNorm<Eigen::Infinity>();
        const double rounding =
            4.0 * std::numeric_limits<double>::epsilon() * heads.lpNorm<Eigen::Infinity>();
        if (!(size > rounding && size < last_size / 2.0) || refinement.steps == most_steps) {
            break;
        }
        last_size = size;
    }

    std::vector<double>& top_error = refinement.top_error;
    top_error = top_flow_rounding(s, g);
    for (int j = 1; j <= m; ++j) {
        top_error[static_cast<std::size_t>(j)] += std::fabs(correction[unknown(1, j)]) * s.across(top_row, j);
    }
    refinement.boundary_error = head_face_rounding(s, g);
    for_each_head_face(s, [&](int i, int j, double conductance, double) {
        refinement.boundary_error += std::fabs(correction[unknown(i, j)]) * conductance;
    });
    return true;
}

bool solve_direct(section_grid& g)
{
    direct_refinement refinement{};
    return solve_direct(g, view_of(g), refinement);
}

} // namespace aquifer2d
