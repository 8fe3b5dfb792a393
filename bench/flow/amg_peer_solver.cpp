// A peer of solve_direct's factorisation, measured and never shipped:
// conjugate gradients preconditioned by hypre's BoomerAMG, each solve to a
// relative residual of 1e-15, with the same double-double refinement and
// report. Linked in place of direct_solver.cpp into the benchmarks'
// aquifer2d-flow-amg (docs/performance.md).
#include "flow/direct_solver.hpp"
#include "flow/direct_system.hpp"

#include <HYPRE.h>
#include <HYPRE_IJ_mv.h>
#include <HYPRE_parcsr_ls.h>
#include <mpi.h>
#include <vector>

namespace aquifer2d {

// Expands the assembled lower triangle to a full matrix, copies it into hypre's structures and
// hands solve_and_refine a callback that runs one preconditioned solve per right-hand side. The
// callback's false, or a refinement that fails, comes back as this function's result.
bool solve_direct(const section& s, const section_view& g, direct_refinement& refinement)
{
    // MPI can be initialised only once in a process, so later calls find it started and skip both
    // initialisations.
    int started = 0;
    MPI_Initialized(&started);
    if (!started) {
        MPI_Init(nullptr, nullptr);
        HYPRE_Init();
    }
    direct_system system = assemble_direct_system(s, g);
    const auto unknowns = static_cast<HYPRE_BigInt>(system.known.size());
    // The full matrix from its lower triangle, a row at a time.
    Eigen::SparseMatrix<double, Eigen::RowMajor> full = system.lower.selfadjointView<Eigen::Lower>();
    system.lower = {};
    HYPRE_IJMatrix ij;
    // Row and column bounds are inclusive, and this process claims the whole range: 5 unknowns
    // give 0 to 4.
    HYPRE_IJMatrixCreate(MPI_COMM_WORLD, 0, unknowns - 1, 0, unknowns - 1, &ij);
    HYPRE_IJMatrixSetObjectType(ij, HYPRE_PARCSR);
    HYPRE_IJMatrixInitialize(ij);
    std::vector<HYPRE_Int> counts(static_cast<std::size_t>(unknowns));
    std::vector<HYPRE_BigInt> rows(static_cast<std::size_t>(unknowns));
    // Copied rather than passed on, because HYPRE_BigInt may be wider than Eigen's index type.
    std::vector<HYPRE_BigInt> columns(full.innerIndexPtr(), full.innerIndexPtr() + full.nonZeros());
    for (HYPRE_BigInt r = 0; r < unknowns; ++r) {
        rows[static_cast<std::size_t>(r)] = r;
        // A row's length is the difference of neighbouring offsets: offsets 0, 3, 7 give counts 3
        // and 4.
        counts[static_cast<std::size_t>(r)] = full.outerIndexPtr()[r + 1] - full.outerIndexPtr()[r];
    }
    HYPRE_IJMatrixSetValues(ij, static_cast<HYPRE_Int>(unknowns), counts.data(), rows.data(), columns.data(),
                            full.valuePtr());
    HYPRE_IJMatrixAssemble(ij);
    // hypre holds its own copy of the entries by now, so Eigen's can go before the multigrid
    // levels take their memory.
    full = {};
    HYPRE_ParCSRMatrix a;
    HYPRE_IJMatrixGetObject(ij, reinterpret_cast<void**>(&a));

    HYPRE_IJVector ib;
    HYPRE_IJVector ix;
    // Assembled without values, only so that b and x can be fetched below; the callback fills them
    // before each solve.
    for (HYPRE_IJVector* v : {&ib, &ix}) {
        HYPRE_IJVectorCreate(MPI_COMM_WORLD, 0, unknowns - 1, v);
        HYPRE_IJVectorSetObjectType(*v, HYPRE_PARCSR);
        HYPRE_IJVectorInitialize(*v);
        HYPRE_IJVectorAssemble(*v);
    }
    HYPRE_ParVector b;
    HYPRE_ParVector x;
    HYPRE_IJVectorGetObject(ib, reinterpret_cast<void**>(&b));
    HYPRE_IJVectorGetObject(ix, reinterpret_cast<void**>(&x));

    HYPRE_Solver amg;
    HYPRE_BoomerAMGCreate(&amg);
    // One cycle and no tolerance make BoomerAMG a fixed preconditioner, which conjugate gradients
    // need, instead of a solver iterating to its own convergence.
    HYPRE_BoomerAMGSetMaxIter(amg, 1);
    HYPRE_BoomerAMGSetTol(amg, 0.0);
    HYPRE_BoomerAMGSetStrongThreshold(amg, 0.25);
    HYPRE_Solver pcg;
    HYPRE_ParCSRPCGCreate(MPI_COMM_WORLD, &pcg);
    HYPRE_PCGSetMaxIter(pcg, 1000);
    HYPRE_PCGSetTol(pcg, 1e-15);
    HYPRE_PCGSetTwoNorm(pcg, 1);
    HYPRE_PCGSetPrecond(pcg, reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSolve),
                        reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSetup), amg);
    bool set_up = false;
    const bool solved = solve_and_refine(
        s, g, system,
        [&](const Eigen::VectorXd& right, Eigen::VectorXd& out) {
            std::vector<HYPRE_BigInt> all(rows.begin(), rows.end());
            std::vector<double> zero(static_cast<std::size_t>(unknowns), 0.0);
            HYPRE_IJVectorSetValues(ib, static_cast<HYPRE_Int>(unknowns), all.data(), right.data());
            HYPRE_IJVectorSetValues(ix, static_cast<HYPRE_Int>(unknowns), all.data(), zero.data());
            // The matrix stays the same through refinement, so the multigrid hierarchy is built at
            // the first solve and reused for later right-hand sides.
            if (!set_up) {
                HYPRE_ParCSRPCGSetup(pcg, a, b, x);
                set_up = true;
            }
            HYPRE_ParCSRPCGSolve(pcg, a, b, x);
            // Starts at 1.0, which the test below rejects. That test is looser than the solver's
            // target: a solve stalled at 3e-14 still counts, one at 1e-11 does not, and a NaN
            // compares false.
            double relative = 1.0;
            HYPRE_PCGGetFinalRelativeResidualNorm(pcg, &relative);
            out.resize(right.size());
            HYPRE_IJVectorGetValues(ix, static_cast<HYPRE_Int>(unknowns), all.data(), out.data());
            return relative < 1e-12;
        },
        refinement);
    // a, b and x are borrowed from the IJ handles and go with them, so they get no destroy call of
    // their own.
    HYPRE_ParCSRPCGDestroy(pcg);
    HYPRE_BoomerAMGDestroy(amg);
    HYPRE_IJVectorDestroy(ib);
    HYPRE_IJVectorDestroy(ix);
    HYPRE_IJMatrixDestroy(ij);
    return solved;
}

} // namespace aquifer2d
