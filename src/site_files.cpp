/*
 * Reads a site's text files and turns them into numbers, stopping at the first fault with false
 * and a message in `error`. Both parsers work alike: a line_reader hands out the records,
 * next_field cuts each into fields, and parse_number converts them. Lines and fields are views
 * into the caller's text, which therefore has to stay unchanged while a parse runs. The output
 * vectors are emptied first and filled as the parse goes, so after a failure they hold what was
 * read before the fault.
 */
#include "site_files.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace aquifer2d {

namespace {

// The lines of a text, each with its number, skipping the blank ones and
// the comments.
struct line_reader {
    std::string_view text;
    // Counts the lines taken from the text, skipped ones included, so that a message names the
    // line an editor shows. Once next has returned false it is the number of the file's last line.
    int number = 0;

    bool next(std::string_view& line)
    {
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            line = text.substr(0, end);
            // Without a final newline the rest of the text was the last line. With one, the text
            // is empty after it, so no further line is counted.
            text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
            ++number;
            // Only blanks and tabs separate fields, so the carriage return of a CRLF file would
            // otherwise stick to the last number and spoil it.
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            // A comment runs from '#' to the end of its line.
            line = line.substr(0, line.find('#'));
            if (line.find_first_not_of(" \t") != std::string_view::npos) {
                return true;
            }
        }
        return false;
    }
};

// The next field of a line, between blanks; empty at its end.
std::string_view next_field(std::string_view& line)
{
    // Cuts one field off the front of `line`: "  1.5 2" returns "1.5" and leaves " 2", whose
    // leading blank the next call skips.
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    const std::size_t end = line.find_first_of(" \t", start);
    // With no blank after the field `end` is npos; the count is then larger than what is left, and
    // substr stops at the end of the line.
    const std::string_view field = line.substr(start, end - start);
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
    return field;
}

// Quotes a field for a message, cut to 40 bytes with "..." after it, so that a long run of junk
// cannot swamp the line.
std::string shown(std::string_view field)
{
    // A field is printable up to a blank, but a file may hold any byte.
    std::string text = "'";
    for (const char c : field.substr(0, 40)) {
        // Where char is signed, a byte above 0x7f would compare as negative; as unsigned it falls
        // above 0x7e and becomes '?'.
        const auto byte = static_cast<unsigned char>(c);
        text += byte < 0x20 || byte > 0x7e ? '?' : c;
    }
    return text + (field.size() > 40 ? "...'" : "'");
}

std::string at_line(int number, std::string_view what)
{
    return "line " + std::to_string(number) + ": " + std::string(what);
}

// Takes the field whole or refuses it; `value` counts only when this returns true. The decimal
// point is a dot whatever the locale, as from_chars ignores it.
bool parse_number(std::string_view field, int line, double& value, std::string& error)
{
    // A leading plus, as many tools write one.
    const std::string_view digits = field.starts_with('+') ? field.substr(1) : field;
    const char* const end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, std::chars_format::general);
    // Tested first, so that a well-formed number such as 1e400 is called too large rather than not
    // a number.
    if (ec == std::errc::result_out_of_range) {
        error = at_line(line, shown(field) + " is out of the range of a double");
        return false;
    }
    // from_chars also reads "inf" and "nan", and stops without an error at the x of "1.5x", hence
    // the tests of the value and of `ptr`. The last test refuses "+-5": with the plus taken off,
    // the digits start with a minus that the field does not.
    if (ec != std::errc{} || ptr != end || !std::isfinite(value) ||
        digits.starts_with('-') != field.starts_with('-')) {
        error = at_line(line, shown(field) + " is not a finite number");
        return false;
    }
    // A zero without its sign: a head of -0 means what 0 does, and would be
    // printed as given.
    value = value == 0.0 ? 0.0 : value;
    return true;
}

} // namespace

bool read_text_file(const std::string& path, std::size_t most_bytes, std::string& text, std::string& error)
{
    // Binary mode keeps the bytes as they are in the file, so the bound counts file bytes on each
    // platform. The file is closed on whichever return is taken.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    // Read a block at a time straight into the text, never more than the
    // bound and one block: a block on the stack would take more than the
    // whole run needs there.
    constexpr std::size_t block = 65536;
    text.clear();
    std::size_t got = 0;
    // A short block does not end the loop, only an empty one does; the second resize drops the
    // part of the block that was not filled.
    do {
        const std::size_t held = text.size();
        text.resize(held + block);
        got = std::fread(text.data() + held, 1, block, file.get());
        text.resize(held + got);
        if (text.size() > most_bytes) {
            error = "larger than the " + std::to_string(most_bytes) + " bytes it may hold";
            return false;
        }
    } while (got > 0);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells a whole file
    // from one cut off by a failed read.
    if (std::ferror(file.get())) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// The pair of a cell lands at index row * columns + column in both vectors, counted from 0.
bool parse_conductivity_grid(std::string_view text, int rows, int columns, std::vector<double>& along,
                             std::vector<double>& across, std::string& error)
{
    along.clear();
    across.clear();
    line_reader lines{text};
    std::string_view line;
    for (int row = 0; row < rows; ++row) {
        if (!lines.next(line)) {
            error = row == 0 ? "the file has no rows, not the section's " + std::to_string(rows)
                             : at_line(lines.number, "the file ends after " + std::to_string(row) +
                                                         " of its " + std::to_string(rows) + " rows");
            return false;
        }
        for (int column = 0; column < columns; ++column) {
            // The fields alternate between the two vectors, so a line that ends early shows which
            // half is absent: "1 1 2" with three columns stops at column 1 on `across`, and the
            // message says 1 of its 3 pairs and a kx alone.
            for (std::vector<double>* k : {&along, &across}) {
                const std::string_view field = next_field(line);
                if (field.empty()) {
                    error = at_line(lines.number, "the row has " + std::to_string(column) + " of its " +
                                                      std::to_string(columns) + " pairs \"kx kz\"" +
                                                      (k == &across ? " and a kx alone" : ""));
                    return false;
                }
                double value = 0.0;
                if (!parse_number(field, lines.number, value, error)) {
                    return false;
                }
                if (!(value > 0.0)) {
                    error = at_line(lines.number, shown(field) + " is not greater than 0");
                    return false;
                }
                k->push_back(value);
            }
        }
        if (const std::string_view more = next_field(line); !more.empty()) {
            error = at_line(lines.number,
                            "more than the row's " + std::to_string(columns) + " pairs: " + shown(more));
            return false;
        }
    }
    // Blank lines and comments may follow the last row; another record may not.
    if (lines.next(line)) {
        error = at_line(lines.number, "more than the section's " + std::to_string(rows) + " rows");
        return false;
    }
    return true;
}

// A point is appended only after it has passed each test against the one before, so `points` is
// strictly increasing in x throughout, even after a failure.
bool parse_water_table(std::string_view text, std::vector<table_point>& points, std::string& error)
{
    points.clear();
    line_reader lines{text};
    std::string_view line;
    while (lines.next(line)) {
        table_point p{};
        std::string_view fields[2]; // as written, for the messages
        std::size_t k = 0;
        for (double* value : {&p.x, &p.head}) {
            const std::string_view field = fields[k++] = next_field(line);
            if (field.empty()) {
                error = at_line(lines.number, "a line needs two numbers, \"x head\"");
                return false;
            }
            if (!parse_number(field, lines.number, *value, error)) {
                return false;
            }
        }
        if (const std::string_view more = next_field(line); !more.empty()) {
            error = at_line(lines.number, "more than \"x head\": " + shown(more));
            return false;
        }
        // Equal x is refused too: a linear reading between the two points would divide by their
        // difference.
        if (!points.empty() && !(p.x > points.back().x)) {
            error = at_line(lines.number, "x does not increase from the line before");
            return false;
        }
        // The table is read linearly between its points, by their
        // differences: each must be a double too.
        if (!points.empty() && !std::isfinite(p.x - points.back().x)) {
            error = at_line(lines.number, "x " + shown(fields[0]) +
                                              " differs from the point before's by more than a double holds");
            return false;
        }
        if (!points.empty() && !std::isfinite(p.head - points.back().head)) {
            error = at_line(lines.number, "the head " + shown(fields[1]) +
                                              " differs from the point before's by more than a double holds");
            return false;
        }
        points.push_back(p);
    }
    // One point gives no interval to read between. With one, the message names the file's last
    // line; with none, there is no line to blame.
    if (points.size() < 2) {
        error = points.empty() ? "the file has no points; the water table needs at least two"
                               : at_line(lines.number, "the water table needs at least two points");
        return false;
    }
    return true;
}

} // namespace aquifer2d
