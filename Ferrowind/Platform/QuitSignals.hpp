#pragma once
#include <thread>

#include <QObject>

#include "SablemereCore/Platform/FileDescriptor.hpp"

namespace ferrowind {

/// Turns SIGTERM, SIGINT and SIGHUP into a quit of the event loop, so that everything a normal quit does
/// (closing listeners, removing socket files, releasing the instance lock) also happens then. The signal also
/// arms the `QuitDeadline` (when installed): the process ends within its bound even when that quit cannot
/// finish.
///
/// The signals are blocked in every thread and taken by one thread of this object's, which runs no handler:
/// so they are taken whatever the other threads do (a GUI thread asleep in a system call that no signal
/// interrupts, blocked on a lock or on a full pipe), and nothing ever runs inside an interrupted call.
/// `blockInThisThread` must run on the main thread before any other thread is made, since a thread takes its
/// signal mask from the one that makes it. One per process.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    /// Stops the signal thread; a quit signal that comes later ends the process as it would have by default.
    ~QuitSignals() override;

    /// Blocks the quit signals in the calling thread and in every thread it makes from now on.
    static void blockInThisThread();
    /// Lets the quit signals reach the calling thread again: in a child process between fork and exec, so
    /// that they reach it as they would reach any program its user starts, or in a process that will not
    /// make a signal thread after all. Async-signal-safe.
    static void unblockInThisThread();

signals:
    void received(int signalNumber);

private:
    void wait();

    sablemere::FileDescriptor signals_;
    sablemere::FileDescriptor stop_;
    std::thread thread_;
};

}  // namespace ferrowind
