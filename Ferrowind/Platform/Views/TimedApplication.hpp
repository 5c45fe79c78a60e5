#pragma once
#include <QApplication>
#include <QPointer>

#include "Ferrowind/Platform/StallLog.hpp"

namespace ferrowind {

/// The application, whose every event delivery on the GUI thread a stall log can time: while a developer
/// measures the GUI thread's freezes, the log names the events that held it. Without a log it delivers as
/// QApplication does.
class TimedApplication final : public QApplication {
public:
    TimedApplication(int& argc, char** argv);

    /// Times the GUI thread's deliveries in `log` from now on, until it is destroyed. GUI thread.
    void time(StallLog* log);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QPointer<StallLog> log_;
};

}  // namespace ferrowind
