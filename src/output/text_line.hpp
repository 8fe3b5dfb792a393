// A line of text built in place, in room of its own, and written in one
// call: how the reports print, a line at a time.
#pragma once

#include "output/fields.hpp"
#include "output/sink.hpp"

#include <cstddef>
#include <string_view>

namespace aquifer2d {

template <std::size_t room_in_bytes>
struct text_line {
    static constexpr std::size_t room = room_in_bytes;
    char text[room];
    char* end = text;

    text_line& operator<<(std::string_view part)
    {
        end = put_text(end, part);
        return *this;
    }
    // A number in its shortest round-trip digits, a count in decimal.
    text_line& number(double value)
    {
        end = put_shortest(end, value);
        return *this;
    }
    text_line& count(int value)
    {
        end = put_int(end, value, 0);
        return *this;
    }
};

template <std::size_t room>
void put_line(sink& out, const text_line<room>& l)
{
    write(out, {l.text, static_cast<std::size_t>(l.end - l.text)});
}

} // namespace aquifer2d
