// A peer of solve_direct's factorisation, measured and never shipped:
// CHOLMOD's supernodal Cholesky after METIS's nested dissection, the same
// equations, refinement and report. Linked in place of direct_solver.cpp
// into the benchmarks' aquifer2d-flow-cholmod (docs/performance.md).
#include "flow/direct_solver.hpp"
#include "flow/direct_system.hpp"

#include <Eigen/CholmodSupport>

namespace aquifer2d {

bool solve_direct(const section& s, const section_view& g, direct_refinement& refinement)
{
    direct_system system = assemble_direct_system(s, g);
    Eigen::CholmodSupernodalLLT<Eigen::SparseMatrix<double>, Eigen::Lower> llt;
    cholmod_common& common = llt.cholmod();
    common.print = 0;
    // Nested dissection alone, not the minimum degree CHOLMOD tries first.
    common.nmethods = 1;
    common.method[0].ordering = CHOLMOD_METIS;
    common.postorder = 1;
    llt.compute(system.lower);
    if (llt.info() != Eigen::Success) {
        return false;
    }
    system.lower = {};
    return solve_and_refine(
        s, g, system,
        [&](const Eigen::VectorXd& right, Eigen::VectorXd& x) {
            x = llt.solve(right);
            return llt.info() == Eigen::Success;
        },
        refinement);
}

} // namespace aquifer2d
