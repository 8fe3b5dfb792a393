#include "output/sink.hpp"

#include "output/fields.hpp"

#include <cerrno>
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
// table's labels leave standard error in the middle of one.
void report(sink& err, std::string_view program, std::string_view stream_name, int error)
{
    char line[512];
    char* end = put_text(line, err.mid_line ? "\n" : "");
    end = put_text(end, program.substr(0, 64));
    end = put_text(end, ": write error on ");
    end = put_text(end, stream_name);
    end = put_text(end, ": ");
    end = put_text(end, std::string_view(std::strerror(error)).substr(0, 400));
    end = put_text(end, "\n");
    std::fwrite(line, 1, static_cast<std::size_t>(end - line), err.file);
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
    if (decimals < 0 || decimals > 9 || width > fixed_field_room(9, 0)) {
        return; // not a field this program writes
    }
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
