#pragma once
// The application object that widget tests need: the one that exists, else a new one that lives until
// the process ends. Asked again after a test's own application came and went, it makes another.
#include <QApplication>

namespace sablemere::testing {

inline QApplication& testApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);
}

}  // namespace sablemere::testing
