// The matrix and right-hand side the factorisations solve, and the
// refinement of a factorisation's solution, shared by the direct solvers
// within the direct library; nothing outside it includes Eigen.
#pragma once

#include "flow/direct_solver.hpp"
#include "flow/section.hpp"

#include <Eigen/SparseCore>
#include <functional>

namespace aquifer2d {

// The equations of solve_direct, divided by the largest sum of a cell's
// conductances so that the diagonal is of order one whatever the
// conductivities' scale; unknown (i, j) at (i - 1) * columns + (j - 1).
struct direct_system {
    Eigen::SparseMatrix<double> lower; // the lower triangle and the diagonal
    Eigen::VectorXd known;
    double scale;
};
direct_system assemble_direct_system(const section& s, const section_view& g);

// Solves the factored system for a right-hand side into `x`; false if the
// factorisation's solve fails.
using factored_solve = std::function<bool(const Eigen::VectorXd& right, Eigen::VectorXd& x)>;

// Solves the system by `solve`, stores the heads in the grid, refines them
// against residuals carried in twice a double's precision and reports the
// error they leave; false if a solve fails.
bool solve_and_refine(const section& s, const section_view& g, const direct_system& system,
                      const factored_solve& solve, direct_refinement& refinement);

} // namespace aquifer2d
