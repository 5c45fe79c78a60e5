/*
 * Opens the mount table once and keeps the descriptor, on which a Qt notifier waits for the
 * exceptional condition the kernel raises. Each activation rereads the table before the change is
 * emitted, while `notify()` emits it directly without reading.
 */
#include "Ferrowind/Platform/MountWatcher.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>

#include <QSocketNotifier>

#include "SablemereCore/Platform/Logger.hpp"

namespace ferrowind {

MountWatcher::MountWatcher(const std::string& path, QObject* parent)
    : QObject(parent), file_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (!file_.valid()) {
        sablemere::log(sablemere::LogCategory::general, sablemere::LogLevel::error,
                       "mounts: the mount table can't be watched");
        return;
    }
    // The signal stays raised until the table has been read to its end once more.
    drain();
    notifier_ = new QSocketNotifier(file_.get(), QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        drain();
        emit changed();
    });
}

MountWatcher::~MountWatcher() = default;

void MountWatcher::notify() { emit changed(); }

void MountWatcher::drain() {
    std::array<char, 16 * 1024> buffer{};
    // The same descriptor serves every round, so its offset is still where the last read ended;
    // the rewind makes the loop read the whole table again.
    if (::lseek(file_.get(), 0, SEEK_SET) < 0) return;
    while (::read(file_.get(), buffer.data(), buffer.size()) > 0) {
    }
}

}  // namespace ferrowind
