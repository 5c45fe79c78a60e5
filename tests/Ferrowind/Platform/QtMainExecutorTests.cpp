#include "Ferrowind/Platform/QtMainExecutor.hpp"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/ModelTestSupport.hpp"

#include <thread>

TEST(QtMainExecutor, RunsWorkFromAnyThreadOnTheGuiThread) {
    // The one application object of the test run: a second one would take the event loop from the others.
    QCoreApplication& application = ferrowind::testing::application();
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
    worker.join();
    EXPECT_FALSE(ranOnMain);  // queued, not run inline
    QCoreApplication::exec();
    EXPECT_FALSE(workerSawMain);
    EXPECT_TRUE(ranOnMain);
}
