#pragma once
#include <QObject>

#include "SablemereCore/Platform/FileDescriptor.hpp"

class QSocketNotifier;

namespace ferrowind {

/// Turns SIGTERM and SIGINT into a quit of the event loop, so that everything a normal quit does (closing
/// listeners, removing socket files, releasing the instance lock) also happens then. The signal also arms the
/// `QuitDeadline` (when installed): the process ends within its bound even when that quit cannot finish.
/// One per process.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void received(int signalNumber);

private:
    sablemere::FileDescriptor readEnd_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ferrowind
