#include "Ferrowind/Platform/QuitSignals.hpp"

#include "Ferrowind/Platform/QuitDeadline.hpp"
#include "SablemereCore/Platform/Logger.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace ferrowind {

namespace {

/// What the process was started with, read once before the quit signals are first blocked.
struct Inherited {
    sigset_t mask;
    /// SIGTERM, SIGINT and SIGHUP, less those that were ignored.
    sigset_t quitSignals;
};

const Inherited& inherited() {
    static const Inherited state = [] {
        Inherited made{};
        ::pthread_sigmask(SIG_BLOCK, nullptr, &made.mask);
        ::sigemptyset(&made.quitSignals);
        for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction current{};
            const bool ignored = ::sigaction(number, nullptr, &current) == 0 &&
                                 (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
            if (!ignored) ::sigaddset(&made.quitSignals, number);
        }
        return made;
    }();
    return state;
}

}  // namespace

void QuitSignals::blockInThisThread() {
    ::pthread_sigmask(SIG_BLOCK, &inherited().quitSignals, nullptr);
}

void QuitSignals::unblockInThisThread() {
    ::pthread_sigmask(SIG_UNBLOCK, &inherited().quitSignals, nullptr);
}

sigset_t QuitSignals::inheritedMask() { return inherited().mask; }

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    const sigset_t& set = inherited().quitSignals;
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
    unblockInThisThread();
}

void QuitSignals::watch(QCoreApplication& application) {
    application.installEventFilter(this);
    // A quit that bypasses the quit event (an exit with a status) still arms the bound before the teardown.
    connect(&application, &QCoreApplication::aboutToQuit, this, [] { QuitDeadline::arm(); });
}

void QuitSignals::quitOnceRunning() {
    // Before the event loop runs (a signal taken while start-up waited), a quit would do nothing: it is asked
    // for again from the loop. Events posted meanwhile wait for the next pass, so this never spins.
    if (QThread::currentThread()->loopLevel() == 0) {
        QMetaObject::invokeMethod(this, [this] { quitOnceRunning(); }, Qt::QueuedConnection);
        return;
    }
    QCoreApplication::quit();
}

bool QuitSignals::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance()) return false;
    // Every quit of the application passes here before it closes the windows, whose closing may already wait.
    // A window may refuse to close, and the application then goes on: the quit is handled here so that its
    // bound can be withdrawn then.
    QuitDeadline::armUnlessRefused();
    watched->event(event);
    if (!event->isAccepted()) QuitDeadline::withdraw();
    return true;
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
        taken_.store(true);
        const int number = static_cast<int>(info.ssi_signo);
        QMetaObject::invokeMethod(
            this,
            [this, number] {
                emit received(number);
                quitOnceRunning();
            },
            Qt::QueuedConnection);
    }
}

}  // namespace ferrowind
