#pragma once
#include <string>

#include <QObject>

#include "SablemereCore/Platform/FileDescriptor.hpp"

class QSocketNotifier;

namespace ferrowind {

/// Tells when the mount table changed: the kernel marks /proc/self/mountinfo with POLLPRI after every
/// mount, unmount or move. What changed is left to the reader, who compares its own listings. A path
/// that cannot be opened (or a file that never signals, as a test's fixture) gives a watcher that stays
/// silent until `notify()` is called.
class MountWatcher final : public QObject {
    Q_OBJECT

public:
    explicit MountWatcher(const std::string& path = "/proc/self/mountinfo", QObject* parent = nullptr);
    ~MountWatcher() override;

    bool isWatching() const { return notifier_ != nullptr; }
    /// Reports a change as the kernel's signal does.
    void notify();

signals:
    void changed();

private:
    void drain();

    sablemere::FileDescriptor file_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ferrowind
