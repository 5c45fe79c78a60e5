#pragma once
#include <atomic>
#include <thread>

#include <QObject>

#include <csignal>

#include "SablemereCore/Platform/FileDescriptor.hpp"

class QCoreApplication;

namespace ferrowind {

/// Turns SIGTERM, SIGINT and SIGHUP into a quit of the event loop, so that everything a normal quit does
/// (closing listeners, removing socket files, releasing the instance lock) also happens then. The signal also
/// arms the `QuitDeadline` (when installed): the process ends within its bound even when that quit cannot
/// finish, and so does every other quit of the application once `watch` has seen it.
///
/// The signals are blocked in every thread and taken by one thread of this object's, which runs no handler:
/// so they are taken whatever the other threads do (a GUI thread asleep in a system call that no signal
/// interrupts, blocked on a lock or on a full pipe), and nothing ever runs inside an interrupted call.
/// A signal the process was started with ignored (SIGHUP under `nohup`, SIGINT for a job started in the
/// background by a shell without job control) is none of these: it stays ignored, and is never blocked,
/// since a blocked signal is queued for the descriptor even while its disposition is to ignore it.
///
/// `blockInThisThread` must run on the main thread before any other thread is made, since a thread takes its
/// signal mask from the one that makes it; the object is made right after it, before anything that can
/// block (the display connection above all), so that the signals are read from the first instant. One per
/// process.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    /// Stops the signal thread; a quit signal that comes later ends the process as it would have by default.
    ~QuitSignals() override;

    /// Blocks the quit signals in the calling thread and in every thread it makes from now on. The first call
    /// also records the signal mask and the dispositions the process was started with.
    static void blockInThisThread();
    /// Lets the quit signals reach the calling thread again, in a process that will not make a signal thread
    /// after all. Async-signal-safe.
    static void unblockInThisThread();
    /// The signal mask the process was started with, for the programs it starts: they get the signals as
    /// they would reach any program its user starts.
    static sigset_t inheritedMask();

    /// Whether a quit signal has been taken.
    bool signalTaken() const { return taken_.load(); }

    /// From here every quit of `application`, whatever asks for it (a signal, the menu, the tray, the last
    /// window, the session), arms the deadline as it begins, before the windows close; a quit that a window
    /// refuses withdraws it again. Called as soon as the application exists, before anything else connects
    /// to its `aboutToQuit`, so that a quit that bypasses the quit event is bounded before any of that runs.
    /// A quit signal taken before the event loop runs quits the application as soon as it does.
    void watch(QCoreApplication& application);

signals:
    void received(int signalNumber);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wait();
    void quitOnceRunning();

    sablemere::FileDescriptor signals_;
    sablemere::FileDescriptor stop_;
    std::atomic<bool> taken_{false};
    std::thread thread_;
};

}  // namespace ferrowind
