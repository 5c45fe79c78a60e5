#pragma once
// What the application-side benchmarks share: a log that drops every line, so that the lines a measured
// path writes cost nothing but their formatting, the one Qt application object of the process, and the
// last wait for the work pools before a program's own main() returns.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "Ferrowind/Model/BackgroundWork.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace ferrowind::bench {

class SilentLog final : public sablemere::LogSink {
public:
    void write(sablemere::LogCategory, sablemere::LogLevel, std::string_view) override {}
};

/// The process's application object, made on first use for benchmarks that run under the library's own main().
inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

/// Made right after the application object in a benchmark's own main(): whichever way main returns, the
/// work it left on the pools (a map, a comparison, a release) is refused or waited for before the
/// application and the exit's handlers tear down what that work reads.
class DrainedWorkAtReturn {
public:
    DrainedWorkAtReturn() = default;
    DrainedWorkAtReturn(const DrainedWorkAtReturn&) = delete;
    DrainedWorkAtReturn& operator=(const DrainedWorkAtReturn&) = delete;
    ~DrainedWorkAtReturn() { BackgroundWork::closeAndWait(); }
};

/// Milliseconds that `work` took on the steady clock.
template <class Work>
double timedMilliseconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// The middle value (the upper one of an even count); the values must not be empty.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace ferrowind::bench
