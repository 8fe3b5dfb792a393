// The exact solution of a section's discrete equations, the same ones the
// sweeps relax, by a sparse Cholesky factorisation.
#pragma once

#include "flow/section.hpp"

#include <vector>

namespace aquifer2d {

// Negated, the equations of the solved cells,
//
//   sum over the open faces of C (h[i][j] - h[neighbour]) = source,
//
// with a closed face left out (its mirror equals the cell), the prescribed
// heads of the top, sides and base moved to the right-hand side with the
// recharge, are a symmetric matrix (each pair of neighbours couples both
// ways through one face) that is diagonally dominant, strictly in the rows
// beside a prescribed head, and irreducible: positive definite where a head
// is prescribed somewhere, so LDL^T needs no pivoting. Fills the grid with
// the solution, the prescribed top and the ghost cells mirroring their edge
// cells or holding their heads; returns false if the factorisation fails. The solution is then
// refined against residuals carried in twice a double's precision.
bool solve_direct(section_grid& g);

// What the refinement did and left: its steps, and by column (element 0
// unused) how far the flow through the top may still be from the exact
// solution's, the heads' rounding and the last step's correction, which
// bounds what it left.
struct direct_refinement {
    int steps;
    std::vector<double> top_error;
    double boundary_error; // the same for the flows through the heads of the sides and base
};
bool solve_direct(const section& s, const section_view& g, direct_refinement& refinement);

} // namespace aquifer2d
