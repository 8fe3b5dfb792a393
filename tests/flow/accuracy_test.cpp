// How far the converged heads are from the exact solution of the discrete
// equations they approximate. The sweeps stop when one sweep's corrections
// sum below the tolerance, not when the heads are exact; the same equations,
// solved directly by a sparse LU factorisation, tell how much is left.
#include "flow/grid.hpp"
#include "flow/relaxation.hpp"
#include "support/support.hpp"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace aquifer2d {
namespace {

constexpr int unknowns = (last_row - first_row + 1) * (last_column - first_column + 1);

int unknown(int i, int j)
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
// cell itself, the top row its prescribed heads.
Eigen::VectorXd exact_heads(const problem_weights& weights)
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
    EXPECT_EQ(lu.info(), Eigen::Success);
    return lu.solve(known);
}

double largest_difference(const Eigen::VectorXd& exact)
{
    double largest = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            largest = std::max(largest, std::fabs(head[i][j] - exact[unknown(i, j)]));
        }
    }
    return largest;
}

class converged_heads : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testing::reset_problem();
        // The last two sums tell how fast the corrections still shrink, the
        // last sweep how far a single cell still moves.
        double before_last = 0.0;
        for (;;) {
            double previous[grid_rows][grid_columns];
            std::copy(&head[0][0], &head[0][0] + grid_rows * grid_columns, &previous[0][0]);
            const double sum = relax_sweep();
            if (converged(sum)) {
                last_sum = sum;
                contraction = sum / before_last;
                for (int i = first_row; i <= last_row; ++i) {
                    for (int j = first_column; j <= last_column; ++j) {
                        last_largest_correction =
                            std::max(last_largest_correction, std::fabs(head[i][j] - previous[i][j]));
                    }
                }
                break;
            }
            before_last = sum;
        }
        exact = exact_heads({ax, ay, true});
    }
    static inline double last_sum = 0.0;
    static inline double last_largest_correction = 0.0;
    static inline double contraction = 0.0;

    // Once the corrections shrink by a steady factor r per sweep, what the
    // sweeps would still change adds up to the last change times r / (1 - r):
    // for one cell, from its last correction; for all of them together, from
    // the last sum, which the stopping rule keeps below the tolerance.
    static double tail(double last) { return last * contraction / (1.0 - contraction); }
    static inline Eigen::VectorXd exact;
};

TEST_F(converged_heads, lie_within_the_bound_the_stopping_rule_leaves)
{
    ASSERT_GT(contraction, 0.99);
    ASSERT_LT(contraction, 1.0);
    const double largest = largest_difference(exact);
    // What the stopping rule itself guarantees: all that is left to change
    // sums to less than the tolerance's tail, and so does any one cell.
    EXPECT_LT(largest, tail(tolerance));
    // Sharper: the slowest mode is all that is left, so each cell is about
    // its own tail away from the exact head, the largest one included.
    const double estimate = tail(last_largest_correction);
    EXPECT_GT(largest, 0.9 * estimate);
    EXPECT_LT(largest, 1.1 * estimate);

    int third_decimal_differs = 0;
    for (int i = first_row; i <= last_row; ++i) {
        for (int j = first_column; j <= last_column; ++j) {
            third_decimal_differs +=
                std::round(head[i][j] * 1000.0) != std::round(exact[unknown(i, j)] * 1000.0);
        }
    }
    RecordProperty("largest_difference", std::to_string(largest));
    RecordProperty("third_decimal_differs", third_decimal_differs);
    std::printf("largest difference %.3g (bound %.3g, estimate %.3g); %d of %d cells differ in the third "
                "decimal\n",
                largest, tail(tolerance), estimate, third_decimal_differs, unknowns);
}

// The comparison has teeth: the exact solution of a problem with the weights
// swapped or with an open base lies far outside the bound.
TEST_F(converged_heads, tell_a_wrong_weight_or_boundary_apart)
{
    EXPECT_GT(largest_difference(exact_heads({ay, ax, true})), 5.0 * tail(tolerance));
    EXPECT_GT(largest_difference(exact_heads({ax, ay, false})), 5.0 * tail(tolerance));
}

} // namespace
} // namespace aquifer2d
