#include "output/progress_log.hpp"

#include "flow/relaxation.hpp"
#include "flow/sweep_pipeline.hpp"
#include "support/support.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace aquifer2d {
namespace {

using testing::lines_of;

// The log of the whole literal solve, where the numbers a reader checks
// against lie: the first sweeps, the checkpoints and the last lines, whose
// printed sums do not show when the run will stop.
TEST(progress_log, of_the_literal_solve_has_a_line_per_sweep)
{
    testing::reset_problem();
    testing::captured_stream log;
    testing::recorded_solve recorded;
    recorded.log = &log.stream;
    solve_literal(recorded.follow());
    const std::string text = log.text();
    const std::vector<std::string> lines = lines_of(text);

    ASSERT_EQ(lines.size(), 4084U);
    EXPECT_EQ(text.size(), 4084U * 30U);
    const struct {
        int sweep;
        const char* line;
    } checkpoints[] = {
        {1, "IT:   1  Sum. of Cor.3.732501"},    {2, "IT:   2  Sum. of Cor.3.483672"},
        {3, "IT:   3  Sum. of Cor.3.266479"},    {10, "IT:  10  Sum. of Cor.2.310533"},
        {100, "IT: 100  Sum. of Cor.0.794789"},  {1000, "IT:1000  Sum. of Cor.0.093884"},
        {2000, "IT:2000  Sum. of Cor.0.010202"}, {3000, "IT:3000  Sum. of Cor.0.001109"},
        {4000, "IT:4000  Sum. of Cor.0.000120"}, {4078, "IT:4078  Sum. of Cor.0.000101"},
        {4081, "IT:4081  Sum. of Cor.0.000101"}, {4082, "IT:4082  Sum. of Cor.0.000100"},
        {4084, "IT:4084  Sum. of Cor.0.000100"},
    };
    for (const auto& c : checkpoints) {
        EXPECT_EQ(lines[static_cast<std::size_t>(c.sweep - 1)], c.line);
    }
}

// Lines go out in groups; a sum too long for a line's room is written on its
// own between the lines around it.
TEST(progress_log, writes_every_line_in_order)
{
    std::vector<double> sums(150, 0.5);
    sums[70] = 2.5e15;
    sums[149] = -0x1p70;
    testing::captured_stream log;
    log_progress(log.stream, 3999, sums);
    const std::vector<std::string> lines = lines_of(log.text());
    ASSERT_EQ(lines.size(), 150U);
    EXPECT_EQ(lines[0], "IT:3999  Sum. of Cor.0.500000");
    EXPECT_EQ(lines[69], "IT:4068  Sum. of Cor.0.500000");
    EXPECT_EQ(lines[70], "IT:4069  Sum. of Cor.2500000000000000.000000");
    EXPECT_EQ(lines[71], "IT:4070  Sum. of Cor.0.500000");
    EXPECT_EQ(lines[148], "IT:4147  Sum. of Cor.0.500000");
    EXPECT_EQ(lines[149], "IT:4148  Sum. of Cor.-1180591620717411303424.000000");
}

// The follower the programs give a solve writes each group it is handed as
// log_progress does, to the sink it was made for.
TEST(progress_log, logging_to_writes_each_reported_group)
{
    const std::vector<double> sums = {3.732501, 0.0001, 2.5e15};
    testing::captured_stream log;
    const progress follow = logging_to(log.stream);
    follow.report(follow.to, 7, sums);
    follow.report(follow.to, 10, std::span(sums).first(1));
    testing::captured_stream expected;
    log_progress(expected.stream, 7, sums);
    log_progress(expected.stream, 10, std::span(sums).first(1));
    EXPECT_EQ(log.text(), expected.text());
}

// A block gathers the lines of the groups it is handed and writes them out
// whenever the next might not fit, and the rest when told to: in the end the
// same text as log_progress's, a sum too long for a line included, with lines
// still waiting until then.
TEST(progress_log, a_block_writes_every_line_in_order)
{
    const std::vector<double> sums = {3.732501, 0.5, 2.5e15, 0.0001, 0.25, 1.0, 0.125, 0.0625};
    testing::captured_stream log;
    char room[100];
    log_block block{&log.stream, room};
    const progress follow = logging_to(block);
    follow.report(follow.to, 7, std::span(sums).first(3));
    follow.report(follow.to, 10, std::span(sums).subspan(3));
    const std::string before = log.text();
    write_out(block);

    testing::captured_stream expected;
    log_progress(expected.stream, 7, sums);
    EXPECT_EQ(log.text(), expected.text());
    EXPECT_FALSE(before.empty());
    EXPECT_LT(before.size(), log.text().size());
    EXPECT_EQ(log.text().substr(0, before.size()), before);
}

// The pipelined solve hands its sums over 64 sweeps at a time, the last group
// up to the stop.
TEST(progress_log, the_pipelined_solve_reports_groups_of_64)
{
    testing::reset_problem();
    testing::recorded_solve recorded;
    solve(recorded.follow());
    ASSERT_EQ(recorded.sums.size(), 4084U);
    EXPECT_TRUE(recorded.in_order);
    ASSERT_EQ(recorded.groups.size(), 64U);
    for (std::size_t k = 0; k + 1 < recorded.groups.size(); ++k) {
        EXPECT_EQ(recorded.groups[k], 64U) << "group " << k;
    }
    EXPECT_EQ(recorded.groups.back(), 4084U - 63U * 64U);
}

// The stop, every digit of the last sum and of the tolerance, so that a
// reader of the log knows which sweep fell below it.
TEST(progress_log, the_stop_says_the_sweep_its_sum_and_the_tolerance)
{
    testing::captured_stream log;
    log_stop(log.stream, 4084, 9.996798451494815e-05, 0.0001);
    log_stop(log.stream, 1, 0.5, 1e300);
    log_stop(log.stream, 2147483647, 4.9e-324, 1.0);
    EXPECT_EQ(lines_of(log.text()),
              (std::vector<std::string>{
                  "# stopped after sweep 4084: its sum of corrections 9.996798451494815e-05 is below the "
                  "tolerance 1e-04",
                  "# stopped after sweep 1: its sum of corrections 0.5 is below the tolerance 1e+300",
                  "# stopped after sweep 2147483647: its sum of corrections 5e-324 is below the tolerance 1",
              }));
}

} // namespace
} // namespace aquifer2d
