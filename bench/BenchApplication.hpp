#pragma once
// The one application object of a benchmark of the views, on the offscreen platform in en_US (the
// headless benchmarks take theirs from BenchSupport.hpp).
#include <QApplication>
#include <QLocale>

namespace ferrowind::bench {

inline void ensureViewsApplication() {
    static int argc = 1;
    static char name[] = "ferrowind-bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the benchmarks end with the process.
    static auto* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        return new QApplication(argc, argv);
    }();
    (void)application;
}

}  // namespace ferrowind::bench
