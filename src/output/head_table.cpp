#include "output/head_table.hpp"

#include "flow/grid.hpp"
#include "output/fields.hpp"

#include <cstddef>

namespace aquifer2d {

namespace {

std::string_view text(const char* begin, const char* end)
{
    return {begin, static_cast<std::size_t>(end - begin)};
}

} // namespace

void print_table(sink& out, sink& err, const head_grid& h)
{
    // Three blanks over the labels, then "%6d" for each column number, which
    // all fit in six characters.
    static_assert(last_column < 1000000);
    char header[3 + last_column * 6 + 1];
    char* end = put_text(header, "   ");
    for (int j = first_column; j <= last_column; ++j) {
        end = put_int(end, j, 6);
    }
    end = put_text(end, "\n");
    write(err, text(header, end));

    // Row 10, the ghost copy of row 9, is printed too. Each row's label is
    // written before its numbers: standard error is unbuffered and standard
    // output goes out at each line end on a console, so the label shows first.
    for (int i = top_row; i <= bottom_row; ++i) {
        char label[int_field_room(2) + 1];
        write(err, text(label, put_text(put_int(label, i, 2), ":")));

        // A row is one write, its buffer sized for heads of ordinary
        // magnitude (six characters each here); any other value is written
        // on its own, in order, so the stack stays small.
        char row[last_column * short_fixed_room(3, 6) + 1];
        end = row;
        for (int j = first_column; j <= last_column; ++j) {
            if (is_short_fixed(h[i][j])) {
                end = put_fixed(end, h[i][j], 3, 6);
            } else {
                write(out, text(row, end));
                write_fixed(out, h[i][j], 3, 6);
                end = row;
            }
        }
        end = put_text(end, "\n");
        write(out, text(row, end));
    }
}

} // namespace aquifer2d
