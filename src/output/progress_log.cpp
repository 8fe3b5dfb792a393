/*
 * Formats the sums of corrections, one line per iteration, into a log_block and passes the text to
 * its sink when the block fills. add_lines leaves its last lines in the block, so whoever owns the
 * block must end with write_out. log_progress does so on every call, with a block of its own; the
 * logging_to overloads wrap either behaviour as a callback.
 */
#include "output/progress_log.hpp"

#include "output/fields.hpp"

#include <cassert>
#include <cstddef>

namespace aquifer2d {

void add_lines(log_block& block, int first_iteration, std::span<const double> sums_of_corrections)
{
    // Flushing can free no more than the whole room, so a smaller one would overflow even when
    // empty.
    assert(block.room.size() >= log_line_room);
    int iteration = first_iteration;
    for (double sum : sums_of_corrections) {
        if (block.used + log_line_room > block.room.size()) {
            write_out(block);
        }
        char* end = block.room.data() + block.used;
        end = put_text(end, "IT:");
        end = put_int(end, iteration++, 4);
        end = put_text(end, "  Sum. of Cor.");
        if (is_short_fixed(sum)) {
            end = put_fixed(end, sum, 6, 0);
        } else {
            // A sum of 1e9 or more, or NaN, bypasses the block. The text before it must leave
            // first to keep the order: for 2.5e9 the label is flushed, "2500000000.000000" goes
            // straight to the sink, and the line end starts the emptied block.
            block.used = static_cast<std::size_t>(end - block.room.data());
            write_out(block);
            write_fixed(*block.to, sum, 6, 0);
            end = block.room.data();
        }
        end = put_text(end, "\n");
        block.used = static_cast<std::size_t>(end - block.room.data());
    }
}

void write_out(log_block& block)
{
    write(*block.to, {block.room.data(), block.used});
    block.used = 0;
}

void log_progress(sink& log, int first_iteration, std::span<const double> sums_of_corrections)
{
    constexpr std::size_t lines_at_once = 64; // a bound on the buffer, not on the caller
    char text[lines_at_once * log_line_room];
    log_block block{&log, text};
    add_lines(block, first_iteration, sums_of_corrections);
    write_out(block);
}

void log_stop(sink& log, int sweeps, double last_sum, double stop_below)
{
    char text[64 + int_field_room(0) + 2 * shortest_field_room];
    char* end = put_text(text, "# stopped after sweep ");
    end = put_int(end, sweeps, 0);
    end = put_text(end, ": its sum of corrections ");
    end = put_shortest(end, last_sum);
    end = put_text(end, " is below the tolerance ");
    end = put_shortest(end, stop_below);
    end = put_text(end, "\n");
    write(log, {text, static_cast<std::size_t>(end - text)});
}

progress logging_to(sink& log)
{
    // A lambda without captures converts to a plain function pointer, so the sink travels beside
    // it as void* and must outlive the returned progress.
    return {[](void* to, int first_sweep, std::span<const double> sums) {
                log_progress(*static_cast<sink*>(to), first_sweep, sums);
            },
            &log};
}

progress logging_to(log_block& block)
{
    // The cast must match the type whose address is stored below. Lines may still be in the block
    // after the last callback.
    return {[](void* to, int first_sweep, std::span<const double> sums) {
                add_lines(*static_cast<log_block*>(to), first_sweep, sums);
            },
            &block};
}

} // namespace aquifer2d
