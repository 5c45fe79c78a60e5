// The stall log says how long the GUI thread kept its loop waiting and where it was: a gap of the loop is a
// line of two fields and a line of how much of it the thread ran, an event delivery that took long names its
// type, its receiver's class and how deeply it was sent inside another, and a long gap brings the thread's call
// stacks. The figures are lower bounds only (a thread asleep for 60 ms held the loop at least that long), never
// a speed.

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <fcntl.h>

#include <gtest/gtest.h>

#include "Ferrowind/Model/ModelTestSupport.hpp"
#include "Ferrowind/Platform/StallLog.hpp"
#include "Support/FileText.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

using namespace std::chrono_literals;

std::vector<std::vector<std::string>> fieldsOfLines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) fields.push_back(word);
        lines.push_back(std::move(fields));
    }
    return lines;
}

sablemere::FileDescriptor openLog(const std::filesystem::path& path) {
    return sablemere::FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
}

/// Runs the loop until `time` has passed.
void runLoop(std::chrono::milliseconds time) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < time.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(StallLog, EventsThatTookLongAreNamedWithTheirDepthAndShortOnesAreNot) {
    (void)testing::application();
    sablemere::testing::TemporaryFolder folder("stall-log");
    const auto path = folder.path() / "stalls";
    {
        StallLog log(openLog(path), 1000ms, 25ms);
        QObject receiver;
        QTimer nested;
        const QEvent outer(QEvent::MetaCall);
        const QEvent inner(QEvent::UpdateRequest);
        const QEvent brief(QEvent::Paint);
        log.eventBegins(&receiver, &outer);
        log.eventBegins(&nested, &inner);
        std::this_thread::sleep_for(40ms);
        log.eventEnds();
        log.eventBegins(&receiver, &brief);
        log.eventEnds();
        log.eventEnds();
        // An end without a beginning (a log made during a delivery) is no line and no harm.
        log.eventEnds();
    }
    const auto lines = fieldsOfLines(sablemere::testing::readText(path));
    ASSERT_EQ(lines.size(), 2u) << sablemere::testing::readText(path);
    // The inner delivery ends first; each line gives when it began, so the outer one began first.
    const std::vector<std::pair<std::string, std::string>> expected{{"1", "UpdateRequest QTimer"}, {"0", "MetaCall QObject"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 6u);
        EXPECT_EQ(lines[i][2], "event");
        EXPECT_EQ(lines[i][3], expected[i].first);
        EXPECT_EQ(lines[i][4] + " " + lines[i][5], expected[i].second);
        EXPECT_GE(std::stod(lines[i][1]), 40.0);
    }
    EXPECT_LE(std::stod(lines[1][0]), std::stod(lines[0][0]));
}

TEST(StallLog, AGapOfTheLoopIsALineOfTwoFieldsAndBringsTheStacksOfTheThreadMeanwhile) {
    (void)testing::application();
    sablemere::testing::TemporaryFolder folder("stall-log");
    const auto path = folder.path() / "stalls";
    const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    {
        StallLog log(openLog(path), 40ms, 1000ms);
        log.sample(20ms, 10ms);
        runLoop(50ms);
        // Held outside any event the log was told of: the gap is still measured, and the stacks say where.
        QTimer::singleShot(0, [] { std::this_thread::sleep_for(120ms); });
        runLoop(200ms);
    }
    const std::string text = sablemere::testing::readText(path);
    const auto lines = fieldsOfLines(text);
    std::size_t longGaps = 0;
    std::size_t asleep = 0;
    for (const auto& fields : lines) {
        ASSERT_GE(fields.size(), 2u) << text;
        EXPECT_GE(std::stod(fields[0]), before - 1) << text;
        if (fields.size() == 2) {
            // A busy machine may hold the loop back elsewhere too; the sleep is one gap of its own.
            EXPECT_GT(std::stod(fields[1]), 40.0) << text;
            if (std::stod(fields[1]) >= 120.0) ++longGaps;
        } else if (fields[2] == "ran") {
            // The gap's own line again, with the time the thread ran in it: asleep, it hardly ran.
            ASSERT_EQ(fields.size(), 4u) << text;
            if (std::stod(fields[1]) >= 120.0) {
                EXPECT_LT(std::stod(fields[3]), 60.0) << text;
            }
            EXPECT_LE(std::stod(fields[3]), std::stod(fields[1]) + 1) << text;
        } else {
            ASSERT_EQ(fields[2], "stack") << text;
            EXPECT_GE(std::stod(fields[1]), 20.0) << text;
            // The innermost frames are the sleep's, in the C library, which names its functions.
            std::string frames;
            for (std::size_t i = 3; i < fields.size(); ++i) frames += fields[i] + " ";
            if (frames.find("nanosleep") != std::string::npos) ++asleep;
        }
    }
    EXPECT_EQ(longGaps, 1u) << text;
    EXPECT_GE(asleep, 1u) << text;
}

}  // namespace
}  // namespace ferrowind
