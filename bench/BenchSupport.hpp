#pragma once
// What the application-side benchmarks share: a log that drops every line, so that the lines a measured
// path writes cost nothing but their formatting, and the one Qt application object of the process.
#include <QCoreApplication>

#include <string_view>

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

}  // namespace ferrowind::bench
