#include "Ferrowind/Model/BackgroundWork.hpp"

#include <cerrno>
#include <mutex>
#include <linux/ioprio.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Platform/WorkStop.hpp"
#include "SablemereCore/Platform/WorkStopped.hpp"

namespace ferrowind {
namespace {

// Even work the user waits for runs below the GUI thread (nice 0), as a user-initiated scan does: the window
// must not wait its turn behind readings of the history while it shows their result.
constexpr int userInitiatedNice = 4;
constexpr int utilityNice = 5;
constexpr int backgroundNice = 10;

int niceOf(WorkPriority priority) {
    switch (priority) {
    case WorkPriority::userInitiated: return userInitiatedNice;
    case WorkPriority::utility: return utilityNice;
    case WorkPriority::background: return backgroundNice;
    }
    return backgroundNice;
}

// Pool threads serve one pool for their whole life, so each sets its priority once.
void applyPriority(WorkPriority priority) {
    thread_local bool applied = false;
    if (applied) return;
    applied = true;
    const auto tid = static_cast<id_t>(::gettid());
    const int nice = niceOf(priority);
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    // Only ever lower it: a process started nicer stays as nice.
    if (errno == 0 && current < nice) ::setpriority(PRIO_PROCESS, tid, nice);
    if (priority == WorkPriority::background) {
        ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, static_cast<int>(tid), IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0));
    }
}

// Where results go back to the GUI thread: the application object, while it lives. A worker posts under the
// lock, and the application object's end clears the target under it first, so no worker ever posts to one that is
// gone, as the command line's would be while the pools finish work at the exit. Both are constant-initialised and
// trivially destroyed: the pools, which wait for their work at the exit, may outlast every other static.
constinit std::mutex deliveryMutex;
// Work is started under this lock, so that none starts once the last wait has begun.
constinit std::mutex startMutex;
constinit bool closed = false;
constinit std::uint64_t started = 0;
constinit QObject* deliveryTarget = nullptr;

void endDeliveries() {
    const std::lock_guard lock(deliveryMutex);
    deliveryTarget = nullptr;
}

/// Makes the application object of now the target, once for each application object.
void followApplication() {
    QCoreApplication* const application = QCoreApplication::instance();
    if (application == nullptr) return;
    const std::lock_guard lock(deliveryMutex);
    if (deliveryTarget == application) return;
    deliveryTarget = application;
    // Called first thing as the application object ends, and forgotten then: each one registers again.
    qAddPostRoutine(endDeliveries);
}

/// Posts `hand` to the GUI thread; drops it when there is no application object to post it to.
void postToGuiThread(std::function<void()> hand) {
    const std::lock_guard lock(deliveryMutex);
    if (deliveryTarget != nullptr) QMetaObject::invokeMethod(deliveryTarget, std::move(hand), Qt::QueuedConnection);
}

}  // namespace

void WorkHandle::cancel() const {
    if (state_) state_->stop.request_stop();
}

bool WorkHandle::isCancelled() const { return state_ && state_->stop.stop_requested(); }

bool WorkHandle::isDelivered() const { return state_ && state_->delivered.load(); }

void WorkHandle::waitUntilFinished() const {
    if (!state_) return;
    std::unique_lock lock(state_->mutex);
    state_->finishedChanged.wait(lock, [this] { return state_->finished; });
}

QThreadPool& BackgroundWork::pool(WorkPriority priority) {
    static QThreadPool userInitiated;
    static QThreadPool utility;
    static QThreadPool background;
    switch (priority) {
    case WorkPriority::userInitiated: return userInitiated;
    case WorkPriority::utility: return utility;
    case WorkPriority::background: return background;
    }
    return utility;
}

QThreadPool& BackgroundWork::releasePool() {
    static QThreadPool releases;
    // One thread: releases are seldom, and each is short next to the readings it makes room for.
    [[maybe_unused]] static const bool single = (releases.setMaxThreadCount(1), true);
    return releases;
}

void BackgroundWork::waitForAll() {
    for (const auto priority : {WorkPriority::userInitiated, WorkPriority::utility, WorkPriority::background}) {
        pool(priority).waitForDone();
    }
    releasePool().waitForDone();
}

void BackgroundWork::closeAndWait() {
    {
        const std::lock_guard lock(startMutex);
        closed = true;
    }
    // The main thread runs nothing queued from now on: a reading waiting for memory that an answer written
    // there holds would wait for good, and this wait with it.
    sablemere::SnapshotReadingBudget::process().close();
    waitForAll();
}

std::uint64_t BackgroundWork::startedCount() {
    const std::lock_guard lock(startMutex);
    return started;
}

void BackgroundWork::markFinished(WorkHandle::State& state) {
    {
        const std::lock_guard lock(state.mutex);
        state.finished = true;
    }
    state.finishedChanged.notify_all();
}

void BackgroundWork::start(WorkPriority priority, QObject* context, std::shared_ptr<WorkHandle::State> state,
                           std::function<void()> work, std::function<void()> deliver) {
    start(pool(priority), priority, context, std::move(state), std::move(work), std::move(deliver));
}

void BackgroundWork::start(QThreadPool& pool, WorkPriority priority, QObject* context,
                           std::shared_ptr<WorkHandle::State> state, std::function<void()> work,
                           std::function<void()> deliver) {
    // The result goes back through the application object, which outlives every receiver, and is dropped
    // there when the receiver is gone. (A continuation bound to the receiver itself asserts in Qt 6.4 when
    // the receiver dies first, as a model closed while its maps are built does.)
    std::unique_lock starting(startMutex);
    if (closed) {
        starting.unlock();
        // Past the last wait nothing may run: what it would read is being torn down.
        state->stop.request_stop();
        markFinished(*state);
        return;
    }
    ++started;
    const QPointer<QObject> receiver(context);
    followApplication();
    pool.start([priority, state, receiver, work = std::move(work), deliver = std::move(deliver)]() mutable {
        applyPriority(priority);
        if (!state->stop.stop_requested()) {
            // Once the quit has begun nobody takes a result: steps of millions of rows (a snapshot cut to a
            // place, a map of its contents) end where they are rather than hold the last wait for seconds.
            const sablemere::WorkStop::Scope scope(sablemere::SnapshotReadingBudget::process().workHereStopsCheck());
            try {
                work();
            } catch (const sablemere::WorkStopped&) {
                state->stop.request_stop();
            }
        }
        // The work's captures (and any guard among them) end here, on the worker thread.
        work = nullptr;
        markFinished(*state);
        auto hand = [state, receiver = std::move(receiver), deliver = std::move(deliver)] {
            if (!receiver || state->stop.stop_requested()) return;
            state->delivered = true;
            deliver();
        };
        postToGuiThread(std::move(hand));
    });
}

}  // namespace ferrowind
