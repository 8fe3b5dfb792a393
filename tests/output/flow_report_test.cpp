#include "output/flow_report.hpp"

#include "flow/darcy_flow.hpp"
#include "flow/grid.hpp"
#include "support/support.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace aquifer2d {
namespace {

using testing::lines_of;

// A budget with round numbers: discharge on the left half, recharge on the
// right, the sign changing a quarter of the way from column 50 to 51.
water_budget fixture_budget()
{
    water_budget budget{};
    budget.kx = kx;
    budget.ky = ky;
    budget.dx = dx;
    budget.dy = dy;
    budget.left_side = 0.5;
    budget.top.resize(last_column + 1);
    budget.top_error.assign(last_column + 1, 0.0);
    budget.measurable_columns = last_column;
    budget.leftmost_sign = -1;
    for (std::size_t j = first_column; j <= last_column; ++j) {
        budget.top[static_cast<std::size_t>(j)] = (static_cast<double>(j) - 50.25) / 1000.0;
    }
    budget.recharge = 1.25;
    budget.discharge = 1.2375;
    budget.inflow = 1.25;
    budget.outflow = 1.2375;
    budget.imbalance = 0.0125;
    budget.percent_discrepancy = 100.0 * 0.0125 / 1.24375;
    budget.hinges = {50.25};
    return budget;
}

std::string budget_text(const water_budget& budget)
{
    testing::captured_stream out;
    print_budget(out.stream, budget);
    return out.text();
}

// A section of the user's own can make flows of any size: each line is
// printed whole, every digit of the largest double before the point.
TEST(flow_report, budget_prints_flows_of_any_size_whole)
{
    water_budget budget = fixture_budget();
    const double huge = std::numeric_limits<double>::max();
    budget.top[first_column] = -huge;
    budget.recharge = huge;
    budget.inflow = huge;
    const std::vector<std::string> lines = lines_of(budget_text(budget));
    const std::string digits = std::to_string(huge); // 309 digits, "%f"
    std::size_t whole = 0;
    for (const std::string& l : lines) {
        if (l.find(digits.substr(0, digits.size() - 7)) != std::string::npos) {
            ++whole;
            EXPECT_NE(l.find(digits.substr(0, digits.find('.')) + ".000000000"), std::string::npos) << l;
        }
    }
    EXPECT_EQ(whole, 3U); // column 1, the recharge and the total in
}

TEST(flow_report, budget_lists_each_column_and_each_boundary)
{
    const std::vector<std::string> lines = lines_of(budget_text(fixture_budget()));
    ASSERT_GT(lines.size(), 120U);
    const auto find = [&](const std::string& start) {
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].starts_with(start)) {
                return k;
            }
        }
        ADD_FAILURE() << "no line starts with '" << start << "'";
        return lines.size();
    };
    const std::size_t columns = find("column");
    ASSERT_LT(columns + 100, lines.size());
    EXPECT_EQ(lines[columns + 1], "     1    -0.049250000");
    EXPECT_EQ(lines[columns + 100], "   100     0.049750000");

    const std::size_t in = find("IN");
    ASSERT_LT(in + 12, lines.size());
    const std::vector<std::string> expected = {
        "IN",
        "  top (recharge)             1.250000000",
        "  sides                      0.000000000   no-flow faces, zero by construction",
        "  base                       0.000000000   no-flow face, zero by construction",
        "  total in                   1.250000000",
        "OUT",
        "  top (discharge)            1.237500000",
        "  sides                      0.000000000",
        "  base                       0.000000000",
        "  total out                  1.237500000",
        "IN - OUT                     0.012500000",
        "percent discrepancy          1.005025 %",
        "hinge line              x = 50.250000, between columns 50 and 51",
    };
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(lines[in + k], expected[k]);
    }
    EXPECT_EQ(in + expected.size(), lines.size());
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 80U) << line;
    }
}

TEST(flow_report, budget_says_when_the_top_flow_keeps_one_sign)
{
    water_budget budget = fixture_budget();
    budget.hinges.clear();
    const std::vector<std::string> lines = lines_of(budget_text(budget));
    EXPECT_EQ(lines.back(), "hinge line              none: the top flow keeps one sign");
}

// A flow of any width keeps a blank between it and its column.
TEST(flow_report, budget_keeps_wide_flows_apart_from_their_columns)
{
    water_budget budget = fixture_budget();
    budget.top[first_column] = 99164530.25;
    budget.top[last_column] = -1234567890.5;
    const std::vector<std::string> lines = lines_of(budget_text(budget));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "     1 99164530.250000000"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   100 -1234567890.500000000"), lines.end());
}

// Where the error hides a hinge, the stretch that holds it, in order among
// the measured hinges; where no flow is measurable, that.
TEST(flow_report, budget_names_the_stretches_that_hide_a_hinge)
{
    water_budget budget = fixture_budget();
    budget.dx = 0.5;
    budget.hinges = {20.25, 80.5};
    budget.hinge_stretches = {{3, 7}, {40, 60}};
    std::vector<std::string> lines = lines_of(budget_text(budget));
    const std::vector<std::string> expected = {
        "hinge line              somewhere in x = 1.500000 to 4.000000,",
        "                        columns 3 to 7: no flow above the solution's error",
        "hinge line              x = 10.375000, between columns 20 and 21",
        "hinge line              somewhere in x = 20.000000 to 30.500000,",
        "                        columns 40 to 60: no flow above the solution's error",
        "hinge line              x = 40.500000, between columns 80 and 81",
    };
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(expected.size()), lines.end()),
        expected);

    // A stretch of the widest columns holds two of a double's largest
    // positions, every digit of each, on one line whole.
    budget.dx = std::numeric_limits<double>::max() / 128;
    budget.hinges.clear();
    budget.hinge_stretches = {{40, 60}};
    lines = lines_of(budget_text(budget));
    const std::string from = std::to_string(budget.left_side + 39.0 * budget.dx);
    const std::string to = std::to_string(budget.left_side + 60.0 * budget.dx);
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[lines.size() - 2],
              "hinge line              somewhere in x = " + from + " to " + to + ",");
    EXPECT_EQ(lines.back(), "                        columns 40 to 60: no flow above the solution's error");

    budget.hinges.clear();
    budget.hinge_stretches.clear();
    budget.measurable_columns = 0;
    lines = lines_of(budget_text(budget));
    EXPECT_EQ(lines.back(), "hinge line              none: no column's flow is above the solution's error");
}

// For a section of the user's own, after the balance: how it was solved, its
// residual and the error of its top flow, before the hinges.
// An imbalance that prints as zero prints no sign, in either budget; one a
// digit can show keeps it.
TEST(flow_report, budget_prints_a_tiny_negative_imbalance_as_zero)
{
    water_budget budget = fixture_budget();
    const auto imbalance_lines = [](const std::string& text) {
        std::vector<std::string> found;
        for (const std::string& l : lines_of(text)) {
            if (l.starts_with("IN - OUT") || l.starts_with("percent discrepancy")) {
                found.push_back(l);
            }
        }
        return found;
    };
    budget.imbalance = -1e-13;
    budget.percent_discrepancy = -8e-12;
    const std::vector<std::string> fixed_zero = {"IN - OUT                     0.000000000",
                                                 "percent discrepancy          0.000000 %"};
    EXPECT_EQ(imbalance_lines(budget_text(budget)), fixed_zero);
    testing::captured_stream out;
    print_budget(out.stream, fixed_section(), budget,
                 {solve_method::cholesky, 0, 1, 0.0, false, 0.0, 0.0, 1.0});
    EXPECT_EQ(imbalance_lines(out.text()), fixed_zero);
    budget.imbalance = -1e-9;
    budget.percent_discrepancy = -8e-7;
    EXPECT_EQ(imbalance_lines(budget_text(budget)),
              (std::vector<std::string>{"IN - OUT                    -0.000000001",
                                        "percent discrepancy         -0.000001 %"}));
    // The same where a section's flows are small and take more decimals.
    water_budget small = fixture_budget();
    for (double& flow : small.top) {
        flow *= 1e-40;
    }
    small.recharge = small.inflow = 1.25e-40;
    small.discharge = small.outflow = 1.2375e-40;
    const auto small_imbalance = [&](double imbalance) {
        small.imbalance = imbalance;
        small.percent_discrepancy = 0.0;
        testing::captured_stream small_out;
        print_budget(small_out.stream, fixed_section(), small,
                     {solve_method::cholesky, 0, 1, 0.0, false, 0.0, 0.0, 1.0});
        return imbalance_lines(small_out.text()).at(0);
    };
    EXPECT_EQ(small_imbalance(-1e-60), "IN - OUT                     0." + std::string(48, '0'));
    EXPECT_EQ(small_imbalance(-1e-48), "IN - OUT                    -0." + std::string(47, '0') + "1");
}

TEST(flow_report, budget_of_a_section_says_how_near_its_heads_are)
{
    const auto summary_lines = [](const solve_summary& summary) {
        testing::captured_stream out;
        print_budget(out.stream, fixed_section(), fixture_budget(), summary);
        const std::vector<std::string> lines = lines_of(out.text());
        const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("percent discrepancy");
        });
        EXPECT_NE(at, lines.end());
        return std::vector<std::string>(at + 1, lines.end());
    };
    EXPECT_EQ(summary_lines({solve_method::sweeps, 584, 0, 0.98068, false, 1.04e-6, 1.4e-4, 0.8}),
              (std::vector<std::string>{
                  "solved by               584 sweeps, the last contracting by 0.980680",
                  "residual                1.0e-06 of the equations' weighted heads",
                  "flow error              at most 1.4e-04, 1.8e-02 % of the flow",
                  "hinge line              x = 50.250000, between columns 50 and 51",
              }));
    EXPECT_EQ(summary_lines({solve_method::sweeps, 1, 0, 0.5, false, 0.0, 0.0, 0.0})[0],
              "solved by               1 sweep, the last contracting by 0.500000");
    // Sweeps gone as far as doubles go contract no more: no factor.
    EXPECT_EQ(summary_lines({solve_method::sweeps, 9000, 0, 1.000254, true, 0.0, 0.0, 0.0})[0],
              "solved by               9000 sweeps, to the rounding of the heads");
    const std::vector<std::string> direct =
        summary_lines({solve_method::cholesky, 0, 1, 0.0, false, 2.6e-17, 4.7e-14, 0.0});
    EXPECT_EQ(direct[0], "solved by               sparse Cholesky factorisation, refined 1 time");
    // Nothing flows: no share of it.
    EXPECT_EQ(direct[2], "flow error              at most 4.7e-14");
    // A bound is rounded up, never below what it bounds.
    EXPECT_EQ(summary_lines({solve_method::cholesky, 0, 1, 0.0, false, 0.0, 2.9500001e-10, 1.0})[2],
              "flow error              at most 3.0e-10, 3.0e-08 % of the flow");
    EXPECT_EQ(summary_lines({solve_method::cholesky, 0, 1, 0.0, false, 0.0, 9.96e-3, 1.0})[2],
              "flow error              at most 1.0e-02, 1.0e+00 % of the flow");
    EXPECT_EQ(summary_lines({solve_method::cholesky, 0, 3, 0.0, false, 0.0, 0.0, 1.0})[0],
              "solved by               sparse Cholesky factorisation, refined 3 times");
    // Each transform by name, on two lines within 80 columns, the residual
    // after them.
    const struct {
        solve_method method;
        const char* first;
    } transforms[] = {
        {solve_method::cosine_transform, "solved by               cosine transform along the rows,"},
        {solve_method::sine_transform, "solved by               sine transform along the rows,"},
        {solve_method::quarter_wave_cosine_transform,
         "solved by               quarter-wave cosine transform along the rows,"},
        {solve_method::quarter_wave_sine_transform,
         "solved by               quarter-wave sine transform along the rows,"},
    };
    for (const auto& t : transforms) {
        const std::vector<std::string> lines =
            summary_lines({t.method, 0, 2, 0.0, false, 2.6e-17, 4.7e-14, 1.0});
        ASSERT_GE(lines.size(), 3U);
        EXPECT_EQ(lines[0], t.first);
        EXPECT_EQ(lines[1], "                        a tridiagonal solve per mode, refined 2 times");
        EXPECT_EQ(lines[2], "residual                2.6e-17 of the equations' weighted heads");
    }
    EXPECT_EQ(summary_lines({solve_method::cosine_transform, 0, 1, 0.0, false, 0.0, 0.0, 1.0})[1],
              "                        a tridiagonal solve per mode, refined 1 time");
}

// Any other section's budget names each boundary by how it is posed, a
// closed face or its head, in and out; flows below 1 take decimals enough
// for nine significant digits of the largest, those of 1 and more nine.
TEST(flow_report, budget_of_a_section_names_each_boundary_with_its_flows)
{
    section_parameters p;
    p.columns = 2;
    p.rows = 1;
    p.left_head = 0.25;
    p.base_head = -1.0;
    const section s = make_section(p);
    const auto balance_lines = [&](double scale) {
        water_budget budget{};
        budget.top = {0.0, 1.25e-3 * scale, -5e-4 * scale};
        budget.top_error.assign(3, 0.0);
        budget.recharge = 1.25e-3 * scale;
        budget.discharge = 5e-4 * scale;
        budget.left.in = 2e-4 * scale;
        budget.left.out = 1e-5 * scale;
        budget.base.in = 3e-5 * scale;
        budget.base.out = 9.7e-4 * scale;
        budget.inflow = 1.48e-3 * scale;
        budget.outflow = 1.48e-3 * scale;
        testing::captured_stream out;
        print_budget(out.stream, s, budget, {solve_method::cholesky, 0, 1, 0.0, false, 0.0, 0.0, 0.0});
        const std::vector<std::string> lines = lines_of(out.text());
        const auto from = std::find(lines.begin(), lines.end(), "column            flow");
        const auto to = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("percent discrepancy");
        });
        EXPECT_NE(to, lines.end());
        return std::vector<std::string>(from, to);
    };
    // The largest flow 0.00148: eleven decimals.
    EXPECT_EQ(balance_lines(1.0),
              (std::vector<std::string>{
                  "column            flow",
                  "     1     0.00125000000",
                  "     2    -0.00050000000",
                  "",
                  "IN",
                  "  top (recharge)             0.00125000000",
                  "  left side                  0.00020000000   head 0.25",
                  "  right side                 0.00000000000   closed face, zero by construction",
                  "  base                       0.00003000000   head -1",
                  "  total in                   0.00148000000",
                  "OUT",
                  "  top (discharge)            0.00050000000",
                  "  left side                  0.00001000000   head 0.25",
                  "  right side                 0.00000000000   closed face, zero by construction",
                  "  base                       0.00097000000   head -1",
                  "  total out                  0.00148000000",
                  "IN - OUT                     0.00000000000",
              }));
    // Flows of a section in very small units keep nine significant digits
    // down to the least double, not a rounding to zero.
    for (const double scale : {1e-40, 1e-318}) {
        const std::vector<std::string> tiny = balance_lines(scale);
        const auto total = std::find_if(tiny.begin(), tiny.end(),
                                        [](const std::string& l) { return l.starts_with("  total in "); });
        ASSERT_NE(total, tiny.end());
        const double printed = std::strtod(total->c_str() + total->find_last_of(' ') + 1, nullptr);
        EXPECT_NEAR(printed / (1.48e-3 * scale), 1.0, 1e-8) << *total;
    }
    // The least double, in and out at the top: 332 decimals for its nine
    // digits, and the discharge keeps its sign at that width.
    {
        const double least = std::numeric_limits<double>::denorm_min();
        water_budget budget{};
        budget.top = {0.0, least, -least};
        budget.top_error.assign(3, 0.0);
        budget.recharge = budget.discharge = budget.inflow = budget.outflow = least;
        testing::captured_stream out;
        print_budget(out.stream, s, budget, {solve_method::cholesky, 0, 1, 0.0, false, 0.0, 0.0, 0.0});
        const std::vector<std::string> lines = lines_of(out.text());
        const std::string digits = "0." + std::string(323, '0') + "494065646";
        for (const std::string& expected :
             {"     1     " + digits, "     2    -" + digits, "  total in" + std::string(19, ' ') + digits,
              "  total out" + std::string(18, ' ') + digits}) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
        }
    }
    EXPECT_EQ(balance_lines(1000.0),
              (std::vector<std::string>{
                  "column            flow",
                  "     1     1.250000000",
                  "     2    -0.500000000",
                  "",
                  "IN",
                  "  top (recharge)             1.250000000",
                  "  left side                  0.200000000   head 0.25",
                  "  right side                 0.000000000   closed face, zero by construction",
                  "  base                       0.030000000   head -1",
                  "  total in                   1.480000000",
                  "OUT",
                  "  top (discharge)            0.500000000",
                  "  left side                  0.010000000   head 0.25",
                  "  right side                 0.000000000   closed face, zero by construction",
                  "  base                       0.970000000   head -1",
                  "  total out                  1.480000000",
                  "IN - OUT                     0.000000000",
              }));
}

struct field_lines {
    std::vector<std::string> header;              // the comment lines at the start
    std::vector<std::vector<std::string>> blocks; // runs of lines between blank lines
    int blank_runs_of_two = 0;
};

field_lines print_fixture_field(head_grid& h, const water_budget& budget)
{
    testing::captured_stream out;
    print_field(out.stream, compute_field(fixed_section(), view_of(h)), budget, 1);
    const std::vector<std::string> lines = lines_of(out.text());
    field_lines field{{}, {{}}};
    std::size_t k = 0;
    for (; k < lines.size() && lines[k].starts_with("#"); ++k) {
        field.header.push_back(lines[k]);
    }
    for (; k < lines.size(); ++k) {
        if (lines[k].empty()) {
            field.blank_runs_of_two += lines[k - 1].empty();
            if (!field.blocks.back().empty()) {
                field.blocks.emplace_back();
            }
        } else {
            field.blocks.back().push_back(lines[k]);
        }
    }
    field.blocks.pop_back();
    return field;
}

std::vector<double> numbers_of(const std::string& line)
{
    std::vector<double> numbers;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        double value = 0.0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        EXPECT_EQ(error, std::errc{}) << word;
        EXPECT_EQ(end, word.data() + word.size()) << word;
        numbers.push_back(value);
    }
    return numbers;
}

// Heads that differ in every cell, and ghost cells that no point may show.
void set_fixture_heads(head_grid& h)
{
    for (int i = 0; i < grid_rows; ++i) {
        for (int j = 0; j < grid_columns; ++j) {
            h[i][j] = 0.1 * i + 0.001 * j * j;
        }
    }
    for (int i = 0; i < grid_rows; ++i) {
        h[i][0] = h[i][last_column + 1] = 7.0;
    }
    for (int j = 0; j < grid_columns; ++j) {
        h[bottom_row][j] = -3.0;
    }
}

// What a picture needs to know of the section before its points, a name
// and its values to a line, the hinges where the budget puts them, in x.
TEST(flow_report, field_header_describes_the_section)
{
    water_budget budget = fixture_budget();
    budget.hinges = {20.25, 80.5};
    budget.hinge_stretches = {{3, 7}, {40, 60}};
    head_grid h;
    set_fixture_heads(h);
    const field_lines field = print_fixture_field(h, budget);
    EXPECT_EQ(field.header, (std::vector<std::string>{
                                "# aquifer2d-flow --field",
                                "# columns 100",
                                "# solved_rows 9",
                                "# refine 1",
                                "# dx 1",
                                "# dy 1",
                                "# kx 100",
                                "# ky 1",
                                "# recharge 1.25",
                                "# discharge 1.2375",
                                "# leftmost_top_flow discharge",
                                "# hinge 20.25",
                                "# hinge 80.5",
                                "# hinge_stretch 2.5 7.5",
                                "# hinge_stretch 39.5 60.5",
                                "# column row x depth head flux_x flux_z stream_function",
                            }));

    // A refined section's spacing and refinement; the sign of the first
    // measurable flow, or none.
    budget.leftmost_sign = 1;
    flow_field refined = compute_field(fixed_section(), view_of(h));
    refined.dx = refined.dy = 1.0 / 3.0;
    testing::captured_stream out;
    print_field(out.stream, refined, budget, 3);
    std::vector<std::string> lines = lines_of(out.text());
    ASSERT_GT(lines.size(), 15U);
    EXPECT_EQ(lines[3], "# refine 3");
    EXPECT_EQ(lines[4], "# dx 0.3333333333333333");
    EXPECT_EQ(lines[10], "# leftmost_top_flow recharge");
    EXPECT_EQ(lines[11], "# hinge 7.083333333333333");
    EXPECT_EQ(lines[13], "# hinge_stretch 1.1666666666666665 2.833333333333333");

    budget.leftmost_sign = 0;
    budget.hinges.clear();
    budget.hinge_stretches.clear();
    lines = print_fixture_field(h, budget).header;
    EXPECT_EQ(lines[10], "# leftmost_top_flow none");
    EXPECT_EQ(lines[11], "# column row x depth head flux_x flux_z stream_function");
}

// The heads on the grid that reaches the closed faces, eleven rows (the
// top, the nine solved, the base) of 102 points (the left side, the cells,
// the right side), then the stream function in eleven rows (the top, the
// ten rows of corners) of 101; each row a block of its own as gnuplot reads
// a grid, and every number reads back as the double it came from.
TEST(flow_report, field_has_a_line_per_point_of_the_heads_and_of_the_stream_function)
{
    head_grid h;
    set_fixture_heads(h);
    const field_lines field = print_fixture_field(h, fixture_budget());
    ASSERT_EQ(field.blocks.size(), 22U);
    EXPECT_EQ(field.blank_runs_of_two, 1);
    for (std::size_t b = 0; b < 11; ++b) {
        EXPECT_EQ(field.blocks[b].size(), 102U) << "row of heads " << b;
        EXPECT_EQ(field.blocks[11 + b].size(), 101U) << "row of the stream function " << b;
    }
    const auto point = [&](std::size_t block, std::size_t k) {
        std::vector<double> numbers = numbers_of(field.blocks.at(block).at(k));
        EXPECT_EQ(numbers.size(), 8U);
        numbers.resize(8);
        return numbers;
    };
    const auto expect_point = [](const std::vector<double>& p, double column, double row, double depth) {
        EXPECT_EQ(testing::bits(p[0]), testing::bits(column));
        EXPECT_EQ(testing::bits(p[1]), testing::bits(row));
        EXPECT_EQ(testing::bits(p[2]), testing::bits(column)); // x, at unit spacing
        EXPECT_EQ(testing::bits(p[3]), testing::bits(depth));
    };

    // A cell: its head and flux.
    const std::vector<double> cell = point(3, 7);
    expect_point(cell, 7.0, 3.0, 3.0 * dy);
    EXPECT_EQ(testing::bits(cell[4]), testing::bits(h[3][7]));
    const cell_flux flux = cell_centre_flux(fixed_section(), view_of(h), 3, 7);
    EXPECT_EQ(testing::bits(cell[5]), testing::bits(flux.x));
    EXPECT_EQ(testing::bits(cell[6]), testing::bits(flux.z));
    EXPECT_TRUE(std::isnan(cell[7]));

    // The closed faces: the edge cell's head, no flux.
    const auto expect_face = [&](const std::vector<double>& p, double column, double row, double head_value) {
        expect_point(p, column, row, row * dy);
        EXPECT_EQ(testing::bits(p[4]), testing::bits(head_value));
        EXPECT_TRUE(std::isnan(p[5]) && std::isnan(p[6]) && std::isnan(p[7]));
    };
    expect_face(point(3, 0), 0.5, 3.0, h[3][first_column]);
    expect_face(point(3, 101), 100.5, 3.0, h[3][last_column]);
    expect_face(point(0, 0), 0.5, 0.0, h[top_row][first_column]);
    expect_face(point(10, 40), 40.0, 9.5, h[last_row][40]);
    expect_face(point(10, 0), 0.5, 9.5, h[last_row][first_column]);
    expect_face(point(10, 101), 100.5, 9.5, h[last_row][last_column]);

    // The stream function: at the top, continued from the corners, and on
    // the corners.
    std::vector<double> stream((last_row + 1) * (last_column + 1));
    compute_stream_function(fixed_section(), view_of(h), stream.data());
    std::vector<double> top(last_column + 1);
    continue_stream_function_to_top(view_of(h), stream.data(), top.data());
    const auto corner = [&](int i, int j) {
        return stream[static_cast<std::size_t>(i * (last_column + 1) + j)];
    };
    const auto expect_stream = [&](const std::vector<double>& p, double column, double row, double value) {
        expect_point(p, column, row, row * dy);
        EXPECT_TRUE(std::isnan(p[4]) && std::isnan(p[5]) && std::isnan(p[6]));
        EXPECT_EQ(testing::bits(p[7]), testing::bits(value));
    };
    expect_stream(point(11, 40), 40.5, 0.0, top[40]);
    expect_stream(point(11, 100), 100.5, 0.0, top[100]);
    expect_stream(point(11 + 1 + 2, 40), 40.5, 2.5, corner(2, 40));
    expect_stream(point(21, 0), 0.5, 9.5, corner(last_row, 0));
}

} // namespace
} // namespace aquifer2d
