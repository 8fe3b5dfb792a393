// The exact solution of the discrete equations that the sweeps relax, by a
// sparse LU factorisation, for the tests that measure the sweeps against it.
#pragma once

#include "flow/grid.hpp"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <vector>

namespace aquifer2d::testing {

inline constexpr int unknowns = (last_row - first_row + 1) * (last_column - first_column + 1);

inline int unknown(int i, int j)
{
    return (i - first_row) * (last_column - first_column + 1) + (j - first_column);
}

struct problem_weights {
    double along_row;   // ax
    double across_rows; // ay
    bool closed_base;   // no flow through the base, or a head of 0 under it
};

// ax (h[i][j-1] - 2 h[i][j] + h[i][j+1]) + ay (h[i-1][j] - 2 h[i][j] + h[i+1][j]) = 0
// on the 900 interior cells; a closed side or base is a neighbour equal to the
// cell itself, the top row its prescribed heads. Returns the 900 heads in
// the order of unknown(i, j), or an empty vector if the factorisation fails.
inline Eigen::VectorXd direct_heads(const problem_weights& weights)
{
    std::vector<Eigen::Triplet<double>> entries;
    Eigen::VectorXd known = Eigen::VectorXd::Zero(unknowns);
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            const int row = unknown(i, j);
            double diagonal = 0.0;
            const auto neighbour = [&](int ni, int nj, double weight) {
                diagonal -= weight;
                if (ni == top_row) {
                    known[row] -= weight * top_head[nj];
                } else if (nj < first_column || nj > last_column || (ni > last_row && weights.closed_base)) {
                    diagonal += weight; // closed: the ghost mirrors the cell
                } else if (ni <= last_row) {
                    entries.emplace_back(row, unknown(ni, nj), weight);
                } // else a prescribed head of zero under the base
            };
            neighbour(i, j - 1, weights.along_row);
            neighbour(i, j + 1, weights.along_row);
            neighbour(i - 1, j, weights.across_rows);
            neighbour(i + 1, j, weights.across_rows);
            entries.emplace_back(row, row, diagonal);
        }
    }
    Eigen::SparseMatrix<double> system(unknowns, unknowns);
    system.setFromTriplets(entries.begin(), entries.end());
    Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
    lu.compute(system);
    if (lu.info() != Eigen::Success) {
        return {};
    }
    return lu.solve(known);
}

// The direct solution as a grid: the top row prescribed, rows 1..9 solved,
// every ghost cell mirroring its edge cell.
inline void direct_grid(const Eigen::VectorXd& heads, head_grid& h)
{
    for (int j = first_column; j <= last_column; ++j) {
        h[top_row][j] = top_head[j];
    }
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            h[i][j] = heads[unknown(i, j)];
        }
        h[i][0] = h[i][first_column];
        h[i][last_column + 1] = h[i][last_column];
    }
    for (int j = first_column; j <= last_column; ++j) {
        h[bottom_row][j] = h[last_row][j];
    }
}

} // namespace aquifer2d::testing
