/*
 * Lets one process at a time hold a folder, through a lock on a file inside it. There are two
 * pairs of functions with different kinds of lock: acquire and isHeld use an open-file-description
 * lock, acquireBesideData and holderBesideData use flock. Each question must go to the function of
 * the matching pair. A successful acquire moves the descriptor into the InstanceLock, and the
 * kernel keeps the lock while that open file description lives. The file's content plays no part.
 */
#include "Ferrowind/Platform/InstanceLock.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"

namespace ferrowind {

namespace {

struct flock wholeFile(short type) {
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // A length of 0 reaches to the end of the file however far it grows, so an empty file can be
    // locked too.
    lock.l_len = 0;
    lock.l_pid = 0;  // must be 0 for open-file-description locks
    return lock;
}

}  // namespace

sablemere::Expected<InstanceLock::Outcome, std::string> InstanceLock::acquire(const std::filesystem::path& folder) {
    const auto path = folder / fileName;
    // A write lock needs a descriptor open for writing. The folder must already exist, and a
    // symbolic link in the file's place makes the open fail.
    sablemere::FileDescriptor descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!descriptor.valid()) {
        return sablemere::Unexpected{"cannot open " + path.string() + ": " + std::strerror(errno)};
    }
    struct flock lock = wholeFile(F_WRLCK);
    while (::fcntl(descriptor.get(), F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        // Another holder is an ordinary outcome, not an error. This lock belongs to the open file,
        // not the process, so a second acquire in the same process ends here too.
        if (errno == EAGAIN || errno == EACCES) return Outcome{HeldElsewhere{}};
        return sablemere::Unexpected{"cannot lock " + path.string() + ": " + std::strerror(errno)};
    }
    return Outcome{std::make_unique<InstanceLock>(std::move(descriptor))};
}

// Neither creates the file nor takes the lock; the answer can be outdated as soon as it is
// returned. A file that cannot be opened or queried counts as not held.
bool InstanceLock::isHeld(const std::filesystem::path& folder) {
    const auto path = folder / fileName;
    sablemere::FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!descriptor.valid()) return false;
    // Asking about a write lock through a read-only descriptor is allowed with F_OFD_GETLK.
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(descriptor.get(), F_OFD_GETLK, &lock) != 0) return false;
    // The kernel sets F_UNLCK when the lock could have been placed, and otherwise describes the
    // one in the way.
    return lock.l_type != F_UNLCK;
}

// False once the lock file was deleted or replaced: the lock then still holds on the old inode,
// while a newcomer would lock the new one. Device and inode are compared together, as inode
// numbers repeat across file systems.
bool InstanceLock::isAt(const std::filesystem::path& folder) const {
    struct stat held{}, named{};
    const auto path = folder / fileName;
    return ::fstat(descriptor_.get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

sablemere::Expected<InstanceLock::Outcome, std::string> InstanceLock::acquireBesideData(
    const std::filesystem::path& folder) {
    // O_CREAT makes the file but not its folder, so the folder comes first.
    if (auto made = sablemere::createDirectories(folder, 0700); !made.hasValue()) {
        return sablemere::Unexpected{"cannot make " + folder.string() + ": " + made.error().underlying};
    }
    const auto path = folder / fileName;
    sablemere::FileDescriptor descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!descriptor.valid()) {
        return sablemere::Unexpected{"cannot open " + path.string() + ": " + std::strerror(errno)};
    }
    while (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Outcome{HeldElsewhere{}};
        return sablemere::Unexpected{"cannot lock " + path.string() + ": " + std::strerror(errno)};
    }
    return Outcome{std::make_unique<InstanceLock>(std::move(descriptor))};
}

std::optional<int> InstanceLock::holderBesideData(const std::filesystem::path& folder) {
    const auto path = folder / fileName;
    const sablemere::FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!descriptor.valid()) return std::nullopt;
    const auto holder = sablemere::SnapshotReadingBudget::lockHolder(descriptor.get());
    // None does not prove the lock is free: it also stands for a file that cannot be opened and
    // for this process as the holder.
    if (!holder || holder->pid == ::getpid()) return std::nullopt;
    return holder->pid;
}

}  // namespace ferrowind
