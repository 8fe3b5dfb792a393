#include "flow/direct_solver.hpp"

#include "flow/solution_error.hpp"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace aquifer2d {

namespace {

void store_heads(section_grid& g, const Eigen::VectorXd& heads)
{
    const int n = g.solved_rows;
    const int m = g.columns;
    for (int j = 1; j <= m; ++j) {
        g.row(top_row)[j] = g.top[static_cast<std::size_t>(j)];
    }
    for (int i = 1; i <= n; ++i) {
        double* const cells = g.row(i);
        for (int j = 1; j <= m; ++j) {
            cells[j] = heads[static_cast<Eigen::Index>(i - 1) * m + (j - 1)];
        }
        cells[0] = cells[1];
        cells[m + 1] = cells[m];
    }
    for (int j = 1; j <= m; ++j) {
        g.row(n + 1)[j] = g.row(n)[j];
    }
}

} // namespace

bool solve_direct(section_grid& g, direct_refinement& refinement)
{
    const int n = g.solved_rows;
    const int m = g.columns;
    const auto unknown = [m](int i, int j) { return static_cast<Eigen::Index>(i - 1) * m + (j - 1); };
    const Eigen::Index unknowns = static_cast<Eigen::Index>(n) * m;
    // Divided by the weight sum, the same equations with a unit diagonal
    // away from the closed faces, whatever the conductivities' scale: the
    // factorisation sees pivots of order one, not of order kx.
    const double along = g.weights.ax / g.weights.weight_sum;
    const double across = g.weights.ay / g.weights.weight_sum;

    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(static_cast<std::size_t>(unknowns) * 5);
    Eigen::VectorXd known = Eigen::VectorXd::Zero(unknowns);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= m; ++j) {
            const Eigen::Index row = unknown(i, j);
            double diagonal = 0.0;
            // A closed face adds nothing: its ghost neighbour equals the cell.
            const auto neighbour = [&](int ni, int nj, double weight) {
                if (nj < 1 || nj > m || ni > n) {
                    return;
                }
                diagonal += weight;
                if (ni == top_row) {
                    known[row] += weight * g.top[static_cast<std::size_t>(nj)];
                } else if (unknown(ni, nj) < row) {
                    // The lower triangle is all the factorisation reads.
                    entries.emplace_back(row, unknown(ni, nj), -weight);
                }
            };
            neighbour(i, j - 1, along);
            neighbour(i, j + 1, along);
            neighbour(i - 1, j, across);
            neighbour(i + 1, j, across);
            entries.emplace_back(row, row, diagonal);
        }
    }
    Eigen::SparseMatrix<double> system(unknowns, unknowns);
    system.setFromTriplets(entries.begin(), entries.end());
    entries = {};

    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower> ldlt(system);
    if (ldlt.info() != Eigen::Success || (ldlt.vectorD().array() <= 0.0).any()) {
        return false;
    }
    Eigen::VectorXd heads = ldlt.solve(known);
    if (ldlt.info() != Eigen::Success) {
        return false;
    }
    store_heads(g, heads);

    // Refinement. Where kx / ky is large the factorisation is exact to
    // rounding in each equation, yet the level of each row, which the small
    // vertical terms alone decide, can be off far beyond the heads' rounding
    // and the budget with it; a residual carried in twice the precision sees
    // that error and the same factor removes it. Each step's correction is
    // the error of the heads before it, so the last one bounds what is left:
    // steps go on while it is above the heads' rounding and shrinking.
    constexpr int most_steps = 4;
    Eigen::VectorXd residual(unknowns);
    Eigen::VectorXd correction;
    double last_size = std::numeric_limits<double>::infinity();
    for (refinement.steps = 1; refinement.steps <= most_steps; ++refinement.steps) {
        const section_view solved = view_of(g);
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= m; ++j) {
                residual[unknown(i, j)] = cell_residual(solved, i, j) / g.weights.weight_sum;
            }
        }
        correction = ldlt.solve(residual);
        if (ldlt.info() != Eigen::Success) {
            return false;
        }
        heads += correction;
        store_heads(g, heads);
        const double size = correction.lpNorm<Eigen::Infinity>();
        const double rounding =
            4.0 * std::numeric_limits<double>::epsilon() * heads.lpNorm<Eigen::Infinity>();
        if (!(size > rounding && size < last_size / 2.0) || refinement.steps == most_steps) {
            break;
        }
        last_size = size;
    }

    std::vector<double>& top_error = refinement.top_error;
    top_error = top_flow_rounding(view_of(g));
    const double to_flow = g.ky / g.dy * g.dx;
    for (int j = 1; j <= m; ++j) {
        top_error[static_cast<std::size_t>(j)] += std::fabs(correction[unknown(1, j)]) * to_flow;
    }
    return true;
}

bool solve_direct(section_grid& g)
{
    direct_refinement refinement{};
    return solve_direct(g, refinement);
}

} // namespace aquifer2d
