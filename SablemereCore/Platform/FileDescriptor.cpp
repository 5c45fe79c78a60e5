/*
 * Closes the owned descriptor at most once, since the field becomes -1 before the system call
 * runs.
 */
#include "SablemereCore/Platform/FileDescriptor.hpp"

#include <unistd.h>

#include <cerrno>

namespace sablemere {

int FileDescriptor::close() {
    if (fd_ < 0) return 0;
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

void FileDescriptor::reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace sablemere
