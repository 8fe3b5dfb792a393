// The exact solution of a section's discrete equations, the same ones the
// sweeps relax, by a sparse Cholesky factorisation.
#pragma once

#include "flow/section.hpp"

#include <vector>

namespace aquifer2d {

// Negated, the equations of the solved cells,
//
//   sum over the open faces of C (h[i][j] - h[neighbour]) = 0,
//
// with a closed side or base left out (its mirror equals the cell) and the
// top row's prescribed heads moved to the right-hand side, are a symmetric
// matrix (each pair of neighbours couples both ways through one face)
// that is diagonally dominant, strictly in the rows under the top, and
// irreducible: positive definite, so LDL^T needs no pivoting. Fills the grid
// with the solution, the prescribed top and the ghost cells mirroring their
// edge cells; returns false if the factorisation fails. The solution is then
// refined against residuals carried in twice a double's precision.
bool solve_direct(section_grid& g);

// What the refinement did and left: its steps, and by column (element 0
// unused) how far the flow through the top may still be from the exact
// solution's, the heads' rounding and the last step's correction, which
// bounds what it left.
struct direct_refinement {
    int steps;
    std::vector<double> top_error;
};
bool solve_direct(const section& s, const section_view& g, direct_refinement& refinement);

} // namespace aquifer2d
