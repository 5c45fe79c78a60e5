#include "Ferrowind/Platform/Views/TimedApplication.hpp"

#include <QThread>

namespace ferrowind {

TimedApplication::TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TimedApplication::time(StallLog* log) { log_ = log; }

bool TimedApplication::notify(QObject* receiver, QEvent* event) {
    StallLog* log = log_.data();
    // Other threads' event loops deliver through here too; only the GUI thread's keeps input waiting.
    if (log == nullptr || QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
    struct Timed {
        QPointer<StallLog> log;
        ~Timed() {
            if (log) log->eventEnds();
        }
    };
    log->eventBegins(receiver, event);
    const Timed timed{log};
    return QApplication::notify(receiver, event);
}

}  // namespace ferrowind
