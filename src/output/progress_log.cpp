#include "output/progress_log.hpp"

#include "output/fields.hpp"

namespace aquifer2d {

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

progress logging_to(sink& log)
{
    return {[](void* to, int first_sweep, std::span<const double> sums) {
                log_progress(*static_cast<sink*>(to), first_sweep, sums);
            },
            &log};
}

} // namespace aquifer2d
