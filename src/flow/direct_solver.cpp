#include "flow/direct_solver.hpp"

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>
#include <cstddef>
#include <vector>

namespace aquifer2d {

bool solve_direct(section_grid& g)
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
    const Eigen::VectorXd heads = ldlt.solve(known);
    if (ldlt.info() != Eigen::Success) {
        return false;
    }

    for (int j = 1; j <= m; ++j) {
        g.row(top_row)[j] = g.top[static_cast<std::size_t>(j)];
    }
    for (int i = 1; i <= n; ++i) {
        double* const cells = g.row(i);
        for (int j = 1; j <= m; ++j) {
            cells[j] = heads[unknown(i, j)];
        }
        cells[0] = cells[1];
        cells[m + 1] = cells[m];
    }
    for (int j = 1; j <= m; ++j) {
        g.row(n + 1)[j] = g.row(n)[j];
    }
    return true;
}

} // namespace aquifer2d
