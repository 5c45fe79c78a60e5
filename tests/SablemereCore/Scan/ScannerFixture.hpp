#pragma once
// Helpers for the scanner's tests: temporary folders on the real disk, a lister that injects failures
// (CI runs as root, so permissions alone never fail there), and running a scan off the main thread.

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>

#include "SablemereCore/Platform/DirectoryLister.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "Support/TemporaryFolder.hpp"

namespace sablemere::testing {

/// "prefix" followed by the number: names for fixtures of many items.
inline std::string numbered(std::string_view prefix, long number) {
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

/// A temporary folder with the calls the scanner's tests make their trees with; paths are the plain
/// strings the scanner takes.
class TemporaryTree {
public:
    TemporaryTree() : folder_("ferrowind-scan"), path_(folder_.path().string()) {}

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

    void makeFolder(std::string_view relative) const { ASSERT_EQ(::mkdir((*this / relative).c_str(), 0755), 0) << relative; }
    void makeFile(std::string_view relative, std::size_t bytes = 0) const {
        const int fd = ::open((*this / relative).c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << relative;
        const std::string content(bytes, 'x');
        if (bytes > 0) {
            ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(bytes));
        }
        ::close(fd);
    }
    void makeSymlink(std::string_view target, std::string_view relative) const {
        ASSERT_EQ(::symlink(std::string(target).c_str(), (*this / relative).c_str()), 0) << relative;
    }

private:
    TemporaryFolder folder_;
    std::string path_;
};

/// The real lister with failures and delays put in by name (the last path component, raw bytes).
class FaultyLister final : public DirectoryLister {
public:
    /// openDirectory of a folder with this name fails with the errno.
    std::map<std::string, int> openFailures;
    /// statEntry of an entry with this name fails with the errno.
    std::map<std::string, int> statFailures;
    /// readEntries of a folder with this name fails with the errno (after `readFailureAfter` reads).
    std::map<std::string, int> readFailures;
    int readFailureAfter = 0;
    /// Entries with these names are reported as the roots of other mounts.
    std::set<std::string> mountRoots;
    /// At most this many bytes per read, so that small folders come in several batches.
    std::size_t batchLimit = 0;
    /// Called with the name of every folder opened.
    std::function<void(std::string_view name)> onOpen;

    int openDirectory(int parent, const char* name) const override {
        const std::string key = lastComponent(name);
        if (onOpen) onOpen(key);
        if (auto it = openFailures.find(key); it != openFailures.end()) return -it->second;
        const int fd = real_->openDirectory(parent, name);
        if (fd >= 0) {
            std::lock_guard lock(mutex_);
            names_[fd] = Opened{key, 0};
            ++openCount_;
        }
        return fd;
    }
    void closeDirectory(int descriptor) const override {
        {
            std::lock_guard lock(mutex_);
            names_.erase(descriptor);
            ++closeCount_;
        }
        real_->closeDirectory(descriptor);
    }
    long readEntries(int descriptor, char* buffer, std::size_t size) const override {
        {
            std::lock_guard lock(mutex_);
            auto it = names_.find(descriptor);
            if (it != names_.end()) {
                auto failure = readFailures.find(it->second.name);
                if (failure != readFailures.end() && it->second.reads++ >= readFailureAfter) return -failure->second;
            }
        }
        return real_->readEntries(descriptor, buffer, batchLimit > 0 ? std::min(size, batchLimit) : size);
    }
    int statEntry(int directory, const char* name, EntryStatus& status) const override {
        const std::string key = lastComponent(name);
        if (auto it = statFailures.find(key); it != statFailures.end()) return it->second;
        const int error = real_->statEntry(directory, name, status);
        if (error == 0 && mountRoots.contains(key)) status.isMountRoot = true;
        return error;
    }
    int statDescriptor(int descriptor, EntryStatus& status) const override {
        return real_->statDescriptor(descriptor, status);
    }
    int readSmallFile(int directory, const char* name, std::size_t limit, std::string& contents) const override {
        return real_->readSmallFile(directory, name, limit, contents);
    }

    /// Folders opened through this lister that are still open.
    std::size_t openFolders() const {
        std::lock_guard lock(mutex_);
        return names_.size();
    }
    std::size_t openCount() const {
        std::lock_guard lock(mutex_);
        return openCount_;
    }

private:
    struct Opened {
        std::string name;
        int reads = 0;
    };
    static std::string lastComponent(std::string_view path) {
        const auto slash = path.rfind('/');
        return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    }

    std::shared_ptr<const DirectoryLister> real_ = systemDirectoryLister();
    mutable std::mutex mutex_;
    mutable std::map<int, Opened> names_;
    mutable std::size_t openCount_ = 0;
    mutable std::size_t closeCount_ = 0;
};

inline FileScanner::Services withLister(std::shared_ptr<const DirectoryLister> lister) {
    FileScanner::Services services;
    services.lister = std::move(lister);
    return services;
}

/// `FileScanner::run` refuses the main thread, which the tests' own thread is.
inline ScanOutcome runOffMainThread(FileScanner& scanner) {
    return std::async(std::launch::async, [&scanner] { return scanner.run(); }).get();
}

inline std::shared_ptr<FileScanner> makeScanner(const std::string& root, FileScanner::Services services = {},
                                                ScanWorkers workers = ScanWorkers::fixed(3), bool previews = false,
                                                ScanCoverage coverage = ScanCoverage::defaultCoverage()) {
    return FileScanner::make(FileURL::directory(root), std::move(coverage), workers, previews,
                             ScanPriority::userInitiated, std::move(services));
}

}  // namespace sablemere::testing
