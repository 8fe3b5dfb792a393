#include "output/sink.hpp"

#include "support/support.hpp"

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace aquifer2d {
namespace {

// A stream whose writes fail with ENOSPC once its buffer is flushed.
struct full_device {
    sink stream{std::fopen("/dev/full", "w")};
    full_device() = default;
    full_device(const full_device&) = delete;
    full_device& operator=(const full_device&) = delete;
    ~full_device()
    {
        if (stream.file != nullptr) {
            std::fclose(stream.file);
        }
    }
};

TEST(sink, finish_succeeds_when_every_byte_went_through)
{
    testing::captured_stream out;
    testing::captured_stream err;
    write(out.stream, "0.500\n");
    write(err.stream, " 0:");
    EXPECT_EQ(finish(out.stream, err.stream, "aquifer2d"), 0);
    EXPECT_EQ(out.text(), "0.500\n");
    EXPECT_EQ(err.text(), " 0:");
}

// Standard output to a file is block-buffered: the write itself succeeds and
// the loss shows only when the buffer is flushed at the end. The complaint
// is a line of its own, also when the labels left standard error mid-line.
TEST(sink, a_lost_standard_output_is_reported_once_at_finish)
{
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"", ""},
        {"IT:   1  Sum. of Cor.3.732501\n", "IT:   1  Sum. of Cor.3.732501\n"},
        {" 0:", " 0:\n"},
        {" 9:10:", " 9:10:\n"},
    };
    for (const auto& c : cases) {
        full_device out;
        if (out.stream.file == nullptr) {
            GTEST_SKIP() << "no /dev/full here";
        }
        testing::captured_stream err;
        write(out.stream, "0.500\n");
        EXPECT_EQ(out.stream.error, 0);
        write(err.stream, c.before);
        EXPECT_EQ(finish(out.stream, err.stream, "aquifer2d-flow"), 1);
        EXPECT_EQ(err.text(),
                  std::string(c.after) +
                      "aquifer2d-flow: write error on standard output: No space left on device\n");
    }
}

// A stream whose error flag an earlier write outside the sink set, and errno
// cleared since: the loss still fails the run, for a reason errno cannot give.
TEST(sink, a_stream_failed_before_is_reported_without_errno)
{
    for (const bool standard_output : {true, false}) {
        full_device failed;
        if (failed.stream.file == nullptr) {
            GTEST_SKIP() << "no /dev/full here";
        }
        std::fputs("0.500\n", failed.stream.file);
        std::fflush(failed.stream.file);
        ASSERT_NE(std::ferror(failed.stream.file), 0);
        testing::captured_stream other;
        errno = 0;
        const int status = standard_output ? finish(failed.stream, other.stream, "aquifer2d")
                                           : finish(other.stream, failed.stream, "aquifer2d");
        EXPECT_EQ(status, 1) << (standard_output ? "standard output" : "standard error");
        if (standard_output) {
            EXPECT_EQ(other.text(), "aquifer2d: write error on standard output: Input/output error\n");
        }
    }
}

TEST(sink, a_lost_standard_error_fails_the_run_but_keeps_standard_output)
{
    full_device err;
    if (err.stream.file == nullptr) {
        GTEST_SKIP() << "no /dev/full here";
    }
    std::setvbuf(err.stream.file, nullptr, _IONBF, 0);
    testing::captured_stream out;
    write(err.stream, "IT:   1  Sum. of Cor.3.732501\n");
    EXPECT_NE(err.stream.error, 0);
    write(out.stream, "0.500\n");
    EXPECT_EQ(finish(out.stream, err.stream, "aquifer2d"), 1);
    EXPECT_EQ(out.text(), "0.500\n");
}

} // namespace
} // namespace aquifer2d
