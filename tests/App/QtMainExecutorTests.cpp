/*
 * Posts work from a worker thread and checks that it runs on the GUI thread once the event loop
 * runs.
 */
#include "Ferrowind/Platform/QtMainExecutor.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <thread>

TEST(QtMainExecutor, RunsWorkFromAnyThreadOnTheGuiThread) {
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    ferrowind::QtMainExecutor executor(&application);
    EXPECT_TRUE(executor.isMainThread());

    bool ranOnMain = false;
    bool workerSawMain = true;
    std::thread worker([&] {
        workerSawMain = executor.isMainThread();
        executor.post([&] {
            ranOnMain = executor.isMainThread();
            QCoreApplication::quit();
        });
    });
    // Joining first makes the flags race-free to read and guarantees the work is queued before
    // exec() starts, whose quit() ends the loop.
    worker.join();
    EXPECT_FALSE(ranOnMain);  // queued, not run inline
    QCoreApplication::exec();
    EXPECT_FALSE(workerSawMain);
    EXPECT_TRUE(ranOnMain);
}
