#include "output/terminal.hpp"

#include <algorithm>
#include <csignal>
#include <iterator>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace aquifer2d {

namespace {

constexpr int guarded_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t signal_count = std::size(guarded_signals);

// What the handler reads: set before it can run, and never changed in a
// way it could see half done. The spaces are written once; only the count
// of them changes, in one store.
constexpr std::size_t most_width = 256;
char blanks[most_width + 1];
volatile std::sig_atomic_t guarded_descriptor = -1;
volatile std::sig_atomic_t guarded_width = 0;

struct sigaction previous[signal_count];
bool replaced[signal_count];
bool guarding = false;

extern "C" void clear_and_end(int signal)
{
    // Only async-signal-safe calls: write(2), sigaction and raise. A write
    // that fails leaves the line, and nothing better can be done here.
    const int descriptor = guarded_descriptor;
    [[maybe_unused]] const bool cleared =
        write(descriptor, blanks, static_cast<std::size_t>(guarded_width) + 1) >= 0 &&
        write(descriptor, "\r", 1) >= 0;
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal, &default_action, nullptr);
    // Blocked while this handler runs, the signal is delivered again as it
    // returns, now with its default action: the process ends by it, and its
    // parent sees that.
    raise(signal);
}

} // namespace

bool is_terminal(std::FILE* file)
{
    return file != nullptr && isatty(fileno(file)) == 1;
}

std::size_t terminal_columns(std::FILE* file)
{
    winsize size{};
    if (!is_terminal(file) || ioctl(fileno(file), TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

void guard_line(std::FILE* file, std::size_t width)
{
    guarded_width = static_cast<std::sig_atomic_t>(std::min(width, most_width));
    if (guarding) {
        return;
    }
    blanks[0] = '\r';
    std::fill(blanks + 1, blanks + most_width + 1, ' ');
    guarded_descriptor = fileno(file);
    struct sigaction action {};
    action.sa_handler = clear_and_end;
    sigemptyset(&action.sa_mask);
    for (const int signal : guarded_signals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (std::size_t i = 0; i < signal_count; ++i) {
        // Only a default action is replaced: a signal ignored (nohup's
        // SIGHUP, a background job's SIGINT) must not end the run now.
        replaced[i] = sigaction(guarded_signals[i], nullptr, &previous[i]) == 0 &&
                      (previous[i].sa_flags & SA_SIGINFO) == 0 && previous[i].sa_handler == SIG_DFL &&
                      sigaction(guarded_signals[i], &action, nullptr) == 0;
    }
    guarding = true;
}

void release_line()
{
    if (!guarding) {
        return;
    }
    for (std::size_t i = 0; i < signal_count; ++i) {
        if (replaced[i]) {
            sigaction(guarded_signals[i], &previous[i], nullptr);
        }
    }
    guarded_width = 0;
    guarding = false;
}

} // namespace aquifer2d
