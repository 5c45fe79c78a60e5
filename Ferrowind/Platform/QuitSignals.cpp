#include "Ferrowind/Platform/QuitSignals.hpp"

#include "Ferrowind/Platform/QuitDeadline.hpp"
#include "SablemereCore/Platform/Logger.hpp"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace ferrowind {

namespace {

sigset_t quitSignals() {
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGTERM);
    ::sigaddset(&set, SIGINT);
    ::sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void QuitSignals::blockInThisThread() {
    const sigset_t set = quitSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void QuitSignals::unblockInThisThread() {
    const sigset_t set = quitSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    const sigset_t set = quitSignals();
    // Blocked here too, should the main thread not have done it first; threads made before stay as they are.
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signals_ = sablemere::FileDescriptor(::signalfd(-1, &set, SFD_CLOEXEC));
    stop_ = sablemere::FileDescriptor(::eventfd(0, EFD_CLOEXEC));
    if (!signals_.valid() || !stop_.valid()) {
        sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::error,
                       "quit: no descriptor for the quit signals; they end the process at once");
        ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    thread_ = std::thread([this] { wait(); });
}

QuitSignals::~QuitSignals() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stop_.get(), &one, sizeof one);
        thread_.join();
    }
    // From here a quit signal does what it does by default; one that came since the thread stopped is
    // delivered now.
    const sigset_t set = quitSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void QuitSignals::wait() {
    // This thread takes its signals from the descriptor only; the deadline's thread ends the process.
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
        pollfd descriptors[2] = {{signals_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        if (::poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (descriptors[1].revents != 0) return;
        signalfd_siginfo info{};
        if (::read(signals_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
        // First the bound, which holds whatever the GUI thread does, then the quit, which it runs when it can.
        QuitDeadline::arm();
        const int number = static_cast<int>(info.ssi_signo);
        QMetaObject::invokeMethod(
            this,
            [this, number] {
                emit received(number);
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    }
}

}  // namespace ferrowind
