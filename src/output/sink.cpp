#include "output/sink.hpp"

#include "output/fields.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace aquifer2d {

namespace {

void record_failure(sink& to)
{
    // A stream can fail without errno telling why (it may have been cleared
    // in between); an input/output error is then the honest reason.
    if (to.error == 0) {
        to.error = errno != 0 ? errno : EIO;
    }
}

// One line, in one call, so that it cannot be torn on an unbuffered stream.
// It starts a line of its own: with standard output sent elsewhere, the
// table's labels leave standard error in the middle of one. Formatted with
// bounds checked (and, where the C library fortifies it, checked again); a
// reason too long for the line is cut, its line end kept.
void report(sink& err, std::string_view program, std::string_view stream_name, int error)
{
    char line[512];
    const int length =
        std::snprintf(line, sizeof line, "%s%.*s: write error on %.*s: %s\n", err.mid_line ? "\n" : "",
                      static_cast<int>(program.size()), program.data(), static_cast<int>(stream_name.size()),
                      stream_name.data(), std::strerror(error));
    if (length <= 0) {
        return;
    }
    const std::size_t size = std::min(static_cast<std::size_t>(length), sizeof line - 1);
    line[size - 1] = '\n';
    std::fwrite(line, 1, size, err.file);
}

} // namespace

void write(sink& to, std::string_view text)
{
    if (to.file == nullptr || text.empty()) {
        return;
    }
    to.mid_line = text.back() != '\n';
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), to.file) != text.size()) {
        record_failure(to);
    }
}

void write_fixed(sink& to, double value, int decimals, int width)
{
    char field[fixed_field_room(9, 0)];
    assert(decimals >= 0 && decimals <= 9 && width <= fixed_field_room(9, 0));
    write(to, {field, static_cast<std::size_t>(put_fixed(field, value, decimals, width) - field)});
}

int finish(sink& out, sink& err, std::string_view program)
{
    errno = 0;
    if (std::fflush(out.file) != 0 || std::ferror(out.file) != 0) {
        record_failure(out);
    }
    if (std::ferror(err.file) != 0) {
        record_failure(err);
    }
    if (out.error != 0) {
        report(err, program, "standard output", out.error);
        return 1;
    }
    if (err.error != 0) {
        report(err, program, "standard error", err.error);
        return 1;
    }
    return 0;
}

} // namespace aquifer2d
