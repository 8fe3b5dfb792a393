/*
 * Factors the assembled matrix once as LDL^T and lends that factor to solve_and_refine for the
 * first solution and each correction.
 */
#include "flow/direct_solver.hpp"

#include "flow/direct_system.hpp"

#include <Eigen/SparseCholesky>

namespace aquifer2d {

bool solve_direct(const section& s, const section_view& g, direct_refinement& refinement)
{
    const direct_system system = assemble_direct_system(s, g);
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower> ldlt(system.lower);
    // LDL^T can succeed with negative pivots, so their signs are checked too; returning here
    // leaves the grid unwritten.
    if (ldlt.info() != Eigen::Success || (ldlt.vectorD().array() <= 0.0).any()) {
        return false;
    }
    return solve_and_refine(
        s, g, system,
        [&](const Eigen::VectorXd& right, Eigen::VectorXd& x) {
            x = ldlt.solve(right);
            return ldlt.info() == Eigen::Success;
        },
        refinement);
}

} // namespace aquifer2d
