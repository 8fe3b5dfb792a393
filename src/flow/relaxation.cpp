#include "flow/relaxation.hpp"

#include "flow/cell_update.hpp"
#include "flow/grid.hpp"
#include "output/fields.hpp"

namespace aquifer2d {

double relax_sweep()
{
    double sum_of_corrections = 0.0;
    for (int i = first_row; i <= last_row; ++i) {
        // No flow through the sides: the ghost columns mirror the row's edge
        // cells, copied before any cell of the row moves in this sweep.
        head[i][0] = head[i][first_column];
        head[i][last_column + 1] = head[i][last_column];
        for (int j = first_column; j <= last_column; ++j) {
            head[top_row][j] = top_head[j];
            // No flow through the base. The copy is taken before (9, j) is
            // updated, so row 9 always relaxes against its own previous values
            // and row 10 ends one sweep behind row 9.
            head[bottom_row][j] = head[last_row][j];
            const double old = head[i][j];
            // In place: above and left already hold this sweep's values,
            // below and right still the previous sweep's.
            head[i][j] = relax_cell(head[i - 1][j], head[i + 1][j], head[i][j - 1], head[i][j + 1], old);
            sum_of_corrections = correction(old, head[i][j]) + sum_of_corrections;
        }
    }
    return sum_of_corrections;
}

bool converged(double sum_of_corrections)
{
    return tolerance > sum_of_corrections;
}

void log_progress(sink& log, int first_iteration, std::span<const double> sums_of_corrections)
{
    // Lines of up to 46 characters; a sum too long for that (never in this
    // problem) is written on its own, between the lines around it.
    constexpr std::size_t line_room = 3 + int_field_room(4) + 14 + short_fixed_room(6, 0) + 1;
    constexpr std::size_t lines_at_once = 64; // a bound on the buffer, not on the caller
    char text[lines_at_once * line_room];
    char* end = text;
    const auto flush = [&] {
        write(log, {text, static_cast<std::size_t>(end - text)});
        end = text;
    };
    int iteration = first_iteration;
    for (double sum : sums_of_corrections) {
        if (static_cast<std::size_t>(end - text) + line_room > sizeof text) {
            flush();
        }
        end = put_text(end, "IT:");
        end = put_int(end, iteration++, 4);
        end = put_text(end, "  Sum. of Cor.");
        if (is_short_fixed(sum)) {
            end = put_fixed(end, sum, 6, 0);
        } else {
            flush();
            write_fixed(log, sum, 6, 0);
        }
        end = put_text(end, "\n");
    }
    flush();
}

void solve_literal(sink& log)
{
    int iteration = 0;
    for (;;) {
        const double sum_of_corrections = relax_sweep();
        ++iteration;
        log_progress(log, iteration, {&sum_of_corrections, 1});
        if (converged(sum_of_corrections)) {
            return;
        }
    }
}

} // namespace aquifer2d
