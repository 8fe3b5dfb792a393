// The kernel's shapes are compiled here for the baseline instruction set,
// the AVX2 and AVX-512 ones with vectors wider than its registers. GCC notes
// that a function returning such a vector would return it differently where
// the wide registers exist; the kernel's functions are all inlined into the
// shape's run, with internal linkage, so no such call exists.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "flow/sweep_pipeline.hpp"

#include "flow/grid.hpp"
#include "flow/pass.hpp"
#include "flow/pass_kernel.hpp"
#include "flow/relaxation.hpp"
#include "support/support.hpp"

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace aquifer2d {
namespace {

using testing::bits;

struct snapshot {
    double cell[grid_rows][grid_columns];
    std::vector<double> sums; // of every sweep up to this one
};

snapshot take(const std::vector<double>& sums)
{
    snapshot shot{{}, sums};
    std::copy(&head[0][0], &head[0][0] + grid_rows * grid_columns, &shot.cell[0][0]);
    return shot;
}

// Sweep counts at the edges of the pipeline, whose last sweep is the literal
// one: none pipelined, one wave of eight and one sweep either side of it, two
// waves, a run of 64 and either side, a run and a short wave, two runs, one
// that ends inside a wave, the whole run.
const int sweep_counts[] = {1, 2, 7, 8, 9, 10, 15, 16, 17, 63, 64, 65, 66, 100, 129, 4084};

// The literal sweeps from the start, with the state after each count above.
// It uses the one grid, so a test takes it before it sweeps itself.
const std::map<int, snapshot>& literal_states()
{
    static const std::map<int, snapshot> states = [] {
        std::map<int, snapshot> taken;
        testing::reset_problem();
        std::vector<double> sums;
        for (int count : sweep_counts) {
            while (static_cast<int>(sums.size()) < count) {
                sums.push_back(relax_sweep());
            }
            taken.emplace(count, take(sums));
        }
        return taken;
    }();
    return states;
}

void expect_same_state(const snapshot& literal, const std::vector<double>& sums, const std::string& what)
{
    ASSERT_EQ(sums.size(), literal.sums.size()) << what;
    int differing_sums = 0;
    for (std::size_t k = 0; k < sums.size(); ++k) {
        differing_sums += bits(sums[k]) != bits(literal.sums[k]);
    }
    EXPECT_EQ(differing_sums, 0) << what << ": sums of corrections differ";
    for (int i = 0; i < grid_rows; ++i) {
        for (int j = 0; j < grid_columns; ++j) {
            ASSERT_EQ(bits(head[i][j]), bits(literal.cell[i][j])) << what << ": cell " << i << ", " << j;
        }
    }
}

class each_pass_variant : public ::testing::TestWithParam<pass_variant> {};

} // namespace

// How GoogleTest names a variant in its messages.
void PrintTo(const pass_variant& variant, std::ostream* out)
{
    *out << variant.name;
}

namespace {

// Every cell of the grid, ghost cells and the lagging base row included, and
// every sweep's sum, bit for bit as the literal sweeps leave them.
TEST_P(each_pass_variant, is_bit_identical_to_the_literal_sweeps)
{
    const auto& literal = literal_states();
    for (int count : sweep_counts) {
        testing::reset_problem();
        std::vector<double> sums(static_cast<std::size_t>(count));
        relax_sweeps(sums, GetParam());
        expect_same_state(literal.at(count), sums, std::to_string(count) + " sweeps");
    }
}

// Resuming from a grid that earlier sweeps left, ghost cells and all.
TEST_P(each_pass_variant, resumes_from_any_state_of_the_grid)
{
    const auto& literal = literal_states();
    testing::reset_problem();
    std::vector<double> sums(9);
    relax_sweeps(std::span(sums).first(2), GetParam());
    relax_sweeps(std::span(sums).last(7), GetParam());
    expect_same_state(literal.at(9), sums, "2 then 7 sweeps");
}

INSTANTIATE_TEST_SUITE_P(sweep_pipeline, each_pass_variant,
                         ::testing::ValuesIn(pass_variants().begin(), pass_variants().end()),
                         [](const auto& variant) { return std::string(variant.param.name); });

// Each shape that ships, compiled here for the baseline instruction set, so
// that each is held to the literal sweeps on any processor, whichever shape
// the dispatch gives it: the eight lanes and thirty-two registers of the
// AVX-512 pass, the four and two lanes and sixteen registers of the AVX2 and
// baseline passes.
template <int lanes, int vector_registers>
void run_baseline_shape(pass_grid& grid, const pass_top& top, int count, double* sums)
{
    run_pass_kernel<lanes, vector_registers, divide_by_weight_sum>(grid, top, count, sums);
}

const pass_variant baseline_shapes[] = {
    {"lanes_8_registers_32", run_baseline_shape<pass_avx512_lanes, 32>, false, pass_avx512_lanes},
    {"lanes_4_registers_16", run_baseline_shape<pass_avx2_lanes, 16>, false, pass_avx2_lanes},
    {"lanes_2_registers_16", run_baseline_shape<pass_baseline_lanes, 16>, false, pass_baseline_lanes},
};

INSTANTIATE_TEST_SUITE_P(baseline_shapes, each_pass_variant, ::testing::ValuesIn(baseline_shapes),
                         [](const auto& variant) { return std::string(variant.param.name); });

// The solve runs the table's first variant: it must be the widest this
// processor runs, and the rest must narrow, so that the table's order cannot
// pass over a wider variant (whose tests would then just drop out of the
// list above). The compiler's own probe of the processor judges, one the
// programs themselves do without.
TEST(sweep_pipeline, the_first_variant_is_the_widest_the_processor_runs)
{
    const std::span<const pass_variant> variants = pass_variants();
    ASSERT_FALSE(variants.empty());
#if defined(__x86_64__)
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f");
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    const int widest = avx512 ? pass_avx512_lanes : avx2 ? pass_avx2_lanes : pass_baseline_lanes;
#else
    const int widest = pass_baseline_lanes;
#endif
    EXPECT_EQ(variants.front().lanes, widest) << "first: " << variants.front().name;
    for (std::size_t k = 1; k < variants.size(); ++k) {
        EXPECT_LT(variants[k].lanes, variants[k - 1].lanes)
            << variants[k - 1].name << " before " << variants[k].name;
    }
    EXPECT_STREQ(variants.back().name, "baseline");
}

TEST(sweep_pipeline, solve_logs_and_leaves_the_grid_as_the_literal_solve)
{
    // The programs' solves have no limit: each loop is seen to stop first,
    // so that one that never does fails here in a second.
    testing::reset_problem();
    section_grid bounded = make_section_grid({});
    ASSERT_TRUE(solve_literal(bounded, 5000, no_progress).converged)
        << "the literal sweeps: no convergence in 5000 sweeps";
    ASSERT_TRUE(solve(no_progress, 5000).converged) << "the pipelined sweeps: no convergence in 5000 sweeps";

    testing::reset_problem();
    testing::captured_stream literal_log;
    solve_literal(literal_log.stream);
    const snapshot literal = take({});

    testing::reset_problem();
    testing::captured_stream log;
    solve(log.stream);
    EXPECT_EQ(log.text(), literal_log.text());
    expect_same_state(literal, {}, "solve");
}

// A solve stopped by its limit leaves what the literal sweeps leave after as
// many: every cell, the top row, the ghost columns and the ghost row
// included, and every sum. The limits end a run after one sweep, inside the
// first group, at its end and either side of it, a sweep past two groups,
// and at the very sweep the tolerance stops.
TEST(sweep_pipeline, solve_stopped_by_the_limit_leaves_the_grid_as_the_literal_sweeps)
{
    const auto& literal = literal_states();
    for (int limit : {1, 2, 9, 63, 64, 65, 129, 4084}) {
        testing::reset_problem();
        testing::recorded_solve recorded;
        const sweep_outcome outcome = solve(recorded.follow(), limit);
        const std::string what = "a limit of " + std::to_string(limit);
        EXPECT_EQ(outcome.sweeps, limit) << what;
        EXPECT_EQ(outcome.converged, limit == 4084) << what;
        EXPECT_EQ(bits(outcome.last_sum), bits(literal.at(limit).sums.back())) << what;
        EXPECT_TRUE(recorded.in_order) << what;
        expect_same_state(literal.at(limit), recorded.sums, what);
    }
}

} // namespace
} // namespace aquifer2d
