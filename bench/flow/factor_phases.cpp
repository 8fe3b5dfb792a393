// Where a factorisation of a lensed section's equations spends its time:
// the ordering and symbolic analysis, the numeric factorisation and one
// solve, by turns for Eigen's SimplicialLDLT after minimum degree (what
// aquifer2d-flow ships) and CHOLMOD's supernodal Cholesky after METIS's
// nested dissection and after minimum degree, with the factor's entries and
// CHOLMOD's count of its floating-point operations. Prints a line per
// method and phase, the median of the rounds:
//   aquifer2d_factor_phases R ROUNDS
#include "flow/direct_system.hpp"
#include "flow/section.hpp"
#include "processor.hpp"

#include <Eigen/CholmodSupport>
#include <Eigen/SparseCholesky>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace aquifer2d {
namespace {

using clock_type = std::chrono::steady_clock;

// Moves start on to now, so successive calls time adjoining phases with no gap: calls 2 s and 5 s
// after the first start return 2 and 3.
double seconds_since(clock_type::time_point& start)
{
    const clock_type::time_point now = clock_type::now();
    const double s = std::chrono::duration<double>(now - start).count();
    start = now;
    return s;
}

// The counts are doubles like the times, so that main can take the median of any field through one
// pointer to member.
struct phases {
    double analyse, factor, solve, entries, flops;
};

// Runs the three phases on a new solver, so no round reuses an earlier ordering or factor.
phases ldlt_phases(const direct_system& system)
{
    clock_type::time_point t = clock_type::now();
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower> ldlt;
    ldlt.analyzePattern(system.lower);
    const double analyse = seconds_since(t);
    ldlt.factorize(system.lower);
    const double factor = seconds_since(t);
    const Eigen::VectorXd x = ldlt.solve(system.known);
    const double solve = seconds_since(t);
    // Checked after the last reading, so the test costs no phase any time. A failure ends the
    // program rather than letting a bad run into the medians.
    if (ldlt.info() != Eigen::Success || !x.allFinite()) {
        std::exit(1);
    }
    // The factor's unit diagonal is not stored and so not counted; the 0.0 stands for an operation
    // count Eigen does not give.
    return {analyse, factor, solve, static_cast<double>(ldlt.matrixL().nestedExpression().nonZeros()), 0.0};
}

phases cholmod_phases(const direct_system& system, int ordering)
{
    clock_type::time_point t = clock_type::now();
    Eigen::CholmodSupernodalLLT<Eigen::SparseMatrix<double>, Eigen::Lower> llt;
    cholmod_common& common = llt.cholmod();
    common.print = 0;
    // With one method CHOLMOD takes method[0] as set here; otherwise it could try several
    // orderings and keep the best, and the line's label would no longer say what was timed.
    common.nmethods = 1;
    common.method[0].ordering = ordering;
    // Postordering the elimination tree puts related columns side by side, which lets them merge
    // into larger supernodes.
    common.postorder = 1;
    llt.analyzePattern(system.lower);
    const double analyse = seconds_since(t);
    llt.factorize(system.lower);
    const double factor = seconds_since(t);
    const Eigen::VectorXd x = llt.solve(system.known);
    const double solve = seconds_since(t);
    if (llt.info() != Eigen::Success || !x.allFinite()) {
        std::exit(1);
    }
    // Both counts come from CHOLMOD's symbolic analysis, and lnz includes the diagonal, unlike the
    // LDLT count.
    return {analyse, factor, solve, common.lnz, common.fl};
}

// Sorts its own copy, which must not be empty. An even count gives the upper of the middle two: 1,
// 2, 3, 4 gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace
} // namespace aquifer2d

int main(int argc, char** argv)
{
    using namespace aquifer2d;
    if (argc != 3) {
        std::fprintf(stderr, "usage: aquifer2d_factor_phases R ROUNDS\n");
        return 2;
    }
    section_parameters p;
    p.refine = std::atoi(argv[1]);
    // One lens from 40 to 60 along the rows and 3 to 6 across them, its conductivity factor 1
    // along and 0.01 across.
    p.zones = {{40.0, 60.0, 3.0, 6.0, 1.0, 0.01}};
    const int rounds = std::atoi(argv[2]);
    const section_grid g = make_section_grid(p);
    // Assembled once, outside the timings, and shared read-only, so every method factors the same
    // equations.
    const direct_system system = assemble_direct_system(g, view_of(g));
    const char* const names[] = {"ldlt-amd", "cholmod-metis", "cholmod-amd"};
    std::vector<phases> runs[3];
    // Taking turns spreads a drift in clock speed or load over all three methods instead of
    // charging it to one. The index into runs must match the order of names.
    for (int round = 0; round < rounds; ++round) {
        runs[0].push_back(ldlt_phases(system));
        runs[1].push_back(cholmod_phases(system, CHOLMOD_METIS));
        runs[2].push_back(cholmod_phases(system, CHOLMOD_AMD));
    }
    std::printf("%s; --refine %d, %ld unknowns, median of %d rounds by turns\n",
                bench::processor_name().c_str(), p.refine, static_cast<long>(system.known.size()), rounds);
    std::printf("method         analyse_s factor_s solve_s factor_entries flops\n");
    for (int k = 0; k < 3; ++k) {
        // Each field has its own median, so the figures on one printed line may come from
        // different rounds.
        const auto of = [&](double phases::*field) {
            std::vector<double> v;
            for (const phases& r : runs[k]) {
                v.push_back(r.*field);
            }
            return median(v);
        };
        std::printf("%-14s %9.3f %8.3f %7.3f %14.4g %.4g\n", names[k], of(&phases::analyse),
                    of(&phases::factor), of(&phases::solve), of(&phases::entries), of(&phases::flops));
    }
    return 0;
}
