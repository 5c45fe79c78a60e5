/*
 * Takes ownership of the given descriptor if it is open and not one of the standard streams, then
 * writes one byte and closes it on `signal()`, so that a second call finds it invalid and does
 * nothing.
 */
#include "Ferrowind/Platform/ReadySignal.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace ferrowind {

ReadySignal::ReadySignal(std::optional<int> descriptor) {
    if (!descriptor || *descriptor < 3) return;
    const int flags = ::fcntl(*descriptor, F_GETFD);
    if (flags < 0) return;
    // Nothing this process starts may keep the pipe open.
    ::fcntl(*descriptor, F_SETFD, flags | FD_CLOEXEC);
    descriptor_ = sablemere::FileDescriptor(*descriptor);
}

void ReadySignal::signal() {
    if (!descriptor_.valid()) return;
    const char byte = 1;
    while (::write(descriptor_.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    descriptor_.reset();
}

}  // namespace ferrowind
