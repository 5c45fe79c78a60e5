#include "Ferrowind/Platform/QuitSignals.hpp"

#include "Ferrowind/Platform/QuitDeadline.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace ferrowind {

namespace {

std::atomic<int> writeEnd{-1};

void onSignal(int number) {
    // Only async-signal-safe work here: the deadline, which ends the process even when the GUI thread never
    // reads the pipe or quitting waits for good, and one byte into the pipe.
    QuitDeadline::arm();
    const int fd = writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd_ = sablemere::FileDescriptor(ends[0]);
    writeEnd.store(ends[1]);
    notifier_ = new QSocketNotifier(readEnd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(readEnd_.get(), &byte, 1) == 1) {
            emit received(byte);
            QCoreApplication::quit();
        }
    });
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    const int fd = writeEnd.exchange(-1);
    if (fd >= 0) ::close(fd);
}

}  // namespace ferrowind
