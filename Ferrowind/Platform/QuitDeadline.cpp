#include "Ferrowind/Platform/QuitDeadline.hpp"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace ferrowind {

namespace {

std::atomic<bool> installed{false};
std::atomic<bool> armed{false};
std::atomic<unsigned> boundSeconds{static_cast<unsigned>(QuitDeadline::defaultBound.count())};

constexpr char overdueMessage[] = "ferrowind: quitting did not finish in time; ending without waiting any longer\n";

void onOverdue(int) {
    // Only async-signal-safe calls here.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, overdueMessage, sizeof overdueMessage - 1);
    ::_exit(QuitDeadline::overdueStatus);
}

}  // namespace

void QuitDeadline::install(std::chrono::seconds bound) {
    boundSeconds.store(static_cast<unsigned>(bound.count() > 0 ? bound.count() : 1));
    struct sigaction action{};
    action.sa_handler = onOverdue;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    installed.store(true);
}

void QuitDeadline::arm() {
    if (!installed.load() || armed.exchange(true)) return;
    ::alarm(boundSeconds.load());
}

}  // namespace ferrowind
