#pragma once
// What the model's tests share: one QCoreApplication with the Qt main executor for the whole run, waiting
// for queued work without measuring time, and a capturing log.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Platform/QtMainExecutor.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/RunningScans.hpp"

namespace ferrowind::testing {

/// The application object every model test runs under; made once, at first use.
inline QCoreApplication& application() {
    if (auto* existing = QCoreApplication::instance()) return *existing;
    static int argc = 1;
    static char name[] = "tests_App";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

/// Makes sure the application exists and the core posts its main-thread work through Qt.
class ModelTest : public ::testing::Test {
protected:
    ModelTest() {
        QCoreApplication& app = application();
        sablemere::setMainExecutor(std::make_shared<QtMainExecutor>(&app));
    }
    // A scan a test started and left running would otherwise read the next test's folders, or the
    // process's tables while they are torn down at exit.
    ~ModelTest() override {
        sablemere::RunningScans::stopAllAndWait();
        // Background work a test left running (a colour map, a sort) ends before the next test or the exit.
        BackgroundWork::waitForAll();
        sablemere::setMainExecutor(nullptr);
    }
};

/// Runs the event loop until `done` holds. The deadline only keeps a broken test from hanging; nothing is
/// measured by it.
inline bool processEventsUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // `done` may turn on a background thread's word alone, with no event posted: the tick wakes the
    // sleeping wait to look again, where a wait with a time limit returns at once and spins.
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

/// Runs what is queued now (and what that queues), without waiting for background work.
inline void processPendingEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

/// Lets the background work under way end and deliver, and what its deliveries start in turn.
inline void settleBackgroundWork() {
    for (int round = 0; round < 5; ++round) {
        BackgroundWork::waitForAll();
        processPendingEvents();
    }
}

/// A log that keeps every line while it lives.
struct CapturedLog {
    std::shared_ptr<sablemere::CapturingLogSink> sink = std::make_shared<sablemere::CapturingLogSink>();
    sablemere::ScopedLogSink scope{sink};

    std::vector<std::string> linesContaining(std::string_view text) const {
        std::vector<std::string> found;
        for (auto& line : sink->lines()) {
            if (line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }
};

/// A monotonic clock that stands still until moved.
struct FakeMonotonicClock {
    std::shared_ptr<double> seconds = std::make_shared<double>(1000.0);
    std::function<double()> function() const {
        return [s = seconds] { return *s; };
    }
    void advance(double by) const { *seconds += by; }
};

}  // namespace ferrowind::testing
