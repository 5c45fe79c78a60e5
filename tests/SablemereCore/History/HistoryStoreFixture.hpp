/*
 * Builds small snapshots, logs and fails file calls on request, and opens history stores that work
 * inside one temporary folder. A test makes a StoreHarness, opens one or more stores from it,
 * marks faults through `files`, and then compares the index, the files on disk and the posted
 * notifications with what it expects. Stores from open() share one FaultyFileSystem, one
 * notification centre and one directory, so a fault or a post count is not tied to a single store.
 * Stores hold pointers into the harness and must be gone before it is.
 */
#pragma once
// A history store in a temporary folder with a fixed clock, its own notification centre and a file system
// that fails where a test asks it to.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/SablemereCore/History/SnapshotFixtures.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/NotificationCenter.hpp"
#include "Support/FileText.hpp"
#include "Support/TemporaryFolder.hpp"

namespace sablemere::storefixture {

namespace fs = std::filesystem;

// The defaults give midnight UTC, so utc(2024, 3, 15) is the start of that day.
inline Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return Calendar::utc().date({year, month, day, hour, minute, second});
}

using testing::readText;
using testing::writeText;

// Lists one level, files and folders alike. A folder that cannot be opened gives an empty set
// instead of an exception, so a test can compare the result directly.
inline std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // Both the constructor and increment() report through `error`, and the loop stops at the first
    // failure with the names found until then.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

/// A snapshot with colours: the root and the given folders (paths relative to the root, parents first).
inline Snapshot snapshotAt(Date date, const std::vector<std::pair<std::string, std::int64_t>>& folders = {{"", 50'000'000}},
                           std::optional<VolumeCapacity> volume = VolumeCapacity{500'000'000'000, 100'000'000'000}) {
    // `nodes` and `paths` grow together, so an index into one is the index of the same folder in
    // the other. The parent search relies on this.
    std::vector<snapshotfixture::Node> nodes;
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : folders) {
        snapshotfixture::Node node;
        node.bytes = bytes;
        // The first pair becomes the root whatever its path says. Give it the path "", because
        // that is what top-level folders look for as their parent.
        if (paths.empty()) {
            node.name = "root";
        } else {
            // "A/B/C" splits at the last slash into parent "A/B" and name "C". "A" has no slash,
            // so its parent is "", the path of the root.
            const std::size_t slash = path.rfind('/');
            const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
            node.name = slash == std::string::npos ? path : path.substr(slash + 1);
            // Searches backwards through the folders already added, which is why parents must come
            // first. If a parent is not listed, node.parent keeps its default value.
            for (std::size_t p = paths.size(); p-- > 0;) {
                if (paths[p] == parent) {
                    node.parent = static_cast<std::int32_t>(p);
                    break;
                }
            }
        }
        paths.push_back(path);
        nodes.push_back(std::move(node));
    }
    return snapshotfixture::make(nodes, {.threshold = 1'000'000, .rootPath = "/", .volume = volume, .date = date});
}

inline Snapshot::Encoded encoded(const Snapshot& snapshot) {
    auto made = Snapshot::Encoded::make(snapshot);
    // A helper that returns a value cannot use ASSERT_TRUE, so it throws, which GoogleTest reports
    // as a failure of the running test.
    if (!made) throw std::runtime_error("snapshot cannot be encoded");
    return std::move(made).value();
}

/// The real file system, except for the calls a test marks to fail.
class FaultyFileSystem final : public HistoryFileSystem {
public:
    struct Fault {
        /// "createDirectories", "writeFileAtomically", "readFile" (a file read whole, or opened to be read in
        /// parts as snapshot files are), "appendLine", "moveWithoutReplacing",
        /// "createSourceFolder", "writeSourceFile", "replaceSourceFile", "removeFile", "removeFolder",
        /// "lockFolder".
        std::string operation;
        /// Fails only calls whose path (the last path given) ends with this.
        std::string pathSuffix;
        // An errno value; fault() turns it into the PlatformError that the caller receives.
        int error = EIO;
    };

    // A fault stays in force for every later matching call until heal(). An empty suffix matches
    // any path, since every string ends with the empty string.
    void fail(std::string operation, std::string pathSuffix, int error = EIO) {
        const std::lock_guard lock(mutex_);
        faults_.push_back({std::move(operation), std::move(pathSuffix), error});
    }
    // Drops the faults but leaves the log of calls as it is.
    void heal() {
        const std::lock_guard lock(mutex_);
        faults_.clear();
    }
    /// Every call so far, as "operation file-name"; readers on other threads add theirs too.
    std::vector<std::string> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    // Both lists are cleared under one lock, because entry n of `threads_` belongs to entry n of
    // `calls_`.
    void forgetCalls() {
        const std::lock_guard lock(mutex_);
        calls_.clear();
        threads_.clear();
    }
    /// The threads that made a call of the operation so far (on the file of that name, when one is given).
    std::set<std::thread::id> threadsOf(std::string_view operation, std::string_view file = {}) const {
        const std::lock_guard lock(mutex_);
        std::set<std::thread::id> threads;
        for (std::size_t call = 0; call < calls_.size(); ++call) {
            // The shared index pairs the call with the thread that made it; the set then folds
            // repeated calls by one thread into one.
            if (matches(calls_[call], operation, file)) threads.insert(threads_[call]);
        }
        return threads;
    }
    /// How many calls of the operation on the file of that name were made so far.
    std::size_t countOf(std::string_view operation, std::string_view file) const {
        const std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& call) {
            return matches(call, operation, file);
        }));
    }

    Expected<void, PlatformError> createDirectories(const fs::path& folder) const override {
        // The overrides below share this pattern: fault() logs the call first, and an injected
        // error returns before the real operation starts, so a failed call changes nothing on
        // disk.
        if (auto error = fault("createDirectories", folder)) return *error;
        return HistoryFileSystem::createDirectories(folder);
    }
    Expected<void, PlatformError> writeFileAtomically(const fs::path& file, std::string_view bytes) const override {
        if (auto error = fault("writeFileAtomically", file)) return *error;
        return HistoryFileSystem::writeFileAtomically(file, bytes);
    }
    Expected<std::string, PlatformError> readFile(const fs::path& file, std::size_t maxBytes) const override {
        if (auto error = fault("readFile", file)) return *error;
        return HistoryFileSystem::readFile(file, maxBytes);
    }
    Expected<std::unique_ptr<OpenedFile>, PlatformError> openFile(const fs::path& file) const override {
        // Logged and failed under the name "readFile", so one fault covers both ways of reading
        // and countOf("readFile", ...) adds them together.
        if (auto error = fault("readFile", file)) return *error;
        return HistoryFileSystem::openFile(file);
    }
    Expected<void, PlatformError> appendLine(const fs::path& store, std::string_view folder, std::string_view file,
                                             std::string_view line) const override {
        // The path is joined as store/folder/file, so a suffix such as "folder/file" can pick out
        // one source among several that use the same file name.
        if (auto error = fault("appendLine", store / folder / file)) return *error;
        return HistoryFileSystem::appendLine(store, folder, file, line);
    }
    Expected<void, PlatformError> moveWithoutReplacing(const fs::path& from, const fs::path& to) const override {
        // The destination is what gets logged and matched, so a fault must name the new file and
        // not the one being moved.
        if (auto error = fault("moveWithoutReplacing", to)) return *error;
        return HistoryFileSystem::moveWithoutReplacing(from, to);
    }
    Expected<void, PlatformError> createSourceFolder(const fs::path& store, std::string_view folder) const override {
        if (auto error = fault("createSourceFolder", store / folder)) return *error;
        return HistoryFileSystem::createSourceFolder(store, folder);
    }
    Expected<void, PlatformError> writeSourceFile(const fs::path& store, std::string_view folder, std::string_view file,
                                                  std::string_view bytes) const override {
        if (auto error = fault("writeSourceFile", store / folder / file)) return *error;
        return HistoryFileSystem::writeSourceFile(store, folder, file, bytes);
    }
    Expected<void, PlatformError> replaceSourceFile(const fs::path& store, std::string_view folder,
                                                    std::string_view from, std::string_view to) const override {
        // As with moves, `to` decides the match, while `from` appears neither in the log nor in
        // the comparison.
        if (auto error = fault("replaceSourceFile", store / folder / to)) return *error;
        return HistoryFileSystem::replaceSourceFile(store, folder, from, to);
    }
    Expected<void, PlatformError> removeFile(const fs::path& store, std::string_view folder,
                                             std::string_view file) const override {
        if (auto error = fault("removeFile", store / folder / file)) return *error;
        return HistoryFileSystem::removeFile(store, folder, file);
    }
    Expected<void, PlatformError> removeFolder(const fs::path& store, std::string_view folder) const override {
        if (auto error = fault("removeFolder", store / folder)) return *error;
        return HistoryFileSystem::removeFolder(store, folder);
    }
    /// Recorded only: a listing is what shows which thread asked for the files aside.
    std::optional<std::vector<std::string>> listNames(const fs::path& folder) const override {
        (void)fault("listNames", folder);
        return HistoryFileSystem::listNames(folder);
    }
    Expected<Lock, PlatformError> lockFolder(const fs::path& folder) const override {
        if (auto error = fault("lockFolder", folder)) return *error;
        return HistoryFileSystem::lockFolder(folder);
    }

private:
    // The space after the operation stops a shorter name from matching a longer one that begins
    // with it. The rest must equal the whole file name: "readFile 5.snap" matches "5.snap" but not
    // "snap".
    static bool matches(const std::string& call, std::string_view operation, std::string_view file) {
        const std::string prefix = std::string(operation) + " ";
        return call.starts_with(prefix) && (file.empty() || std::string_view(call).substr(prefix.size()) == file);
    }
    // Logs the call and its thread before looking for a fault, so failed calls are counted too.
    // The log keeps just the file name, while faults are compared with the end of the full path.
    std::optional<Unexpected<PlatformError>> fault(std::string_view operation, const fs::path& path) const {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::string(operation) + " " + path.filename().string());
        threads_.push_back(std::this_thread::get_id());
        // The first match in the order of the fail() calls decides the error, so a later fault for
        // the same call has no effect until heal().
        for (const Fault& f : faults_) {
            if (f.operation == operation && path.string().ends_with(f.pathSuffix)) {
                return Unexpected{platformErrorFromErrno(f.error, std::string(operation) + " (injected)")};
            }
        }
        return std::nullopt;
    }

    // Guards the three lists below. It is mutable, like the two logs, because the overridden file
    // operations are const and still have to record themselves.
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
    mutable std::vector<std::string> calls_;
    mutable std::vector<std::thread::id> threads_;
};

/// A store folder with everything a store needs, and the notifications it posted.
class StoreHarness {
public:
    // The callback captures `this`, so the harness has to stay at one address while it is
    // subscribed.
    explicit StoreHarness(Date start = utc(2024, 3, 15, 10)) : clock(start) {
        token_ = center.subscribe(std::string(HistoryStore::didChangeNotification), [this](const Notification& n) {
            ++posts;
            // The payload must hold exactly a HistoryStore*; std::any_cast throws
            // std::bad_any_cast for any other type.
            senders.push_back(std::any_cast<HistoryStore*>(n.payload));
        });
    }
    // Runs before the members are destroyed, so the centre still exists when the subscription
    // ends.
    ~StoreHarness() { center.unsubscribe(token_); }

    std::unique_ptr<HistoryStore> open(std::int64_t sizeLimit = HistoryStore::defaultSizeLimit,
                                       Calendar calendar = Calendar::utc()) {
        return openOn(files, sizeLimit, std::move(calendar));
    }
    /// The store on another file system, such as one that holds reads back.
    std::unique_ptr<HistoryStore> openOn(std::shared_ptr<const HistoryFileSystem> fileSystem,
                                         std::int64_t sizeLimit = HistoryStore::defaultSizeLimit,
                                         Calendar calendar = Calendar::utc()) {
        // The store receives a clock callback that captures the harness and a pointer to its
        // centre. Declare the harness before its stores, so that they are destroyed first.
        return std::make_unique<HistoryStore>(directory(), std::move(calendar), sizeLimit,
                                              [this] { return clock.now(); }, std::move(fileSystem), &center);
    }

    // A subfolder that the harness does not create, so tests can see whether a store does. It also
    // leaves room beside the store for files that must stay untouched.
    fs::path directory() const { return folder.path() / "History"; }
    fs::path folderOf(const HistoryStore& store, const HistorySource& source) const {
        for (const auto& record : store.index().sources) {
            if (record.source == source) return directory() / record.folder;
        }
        return {};
    }
    // Reads the file and not a store's memory, so it shows what was really written. Text that is
    // not JSON makes parse() throw.
    nlohmann::json indexOnDisk() const { return nlohmann::json::parse(readText(directory() / "index.json")); }

    /// Every file that "index.json" names is on disk.
    void expectIndexNamesOnlyExistingFiles() const {
        // Without an index file there is nothing to compare, as before a first write or after a
        // rebuild that has not been written.
        if (!fs::exists(directory() / "index.json")) return;
        const auto index = HistoryStore::Index::fromJSON(indexOnDisk());
        // A failed ASSERT leaves just this function, which has to return void for it; the calling
        // test goes on.
        ASSERT_TRUE(index.has_value());
        for (const auto& record : index->sources) {
            if (record.current) {
                EXPECT_TRUE(fs::exists(directory() / record.folder / record.current->file)) << record.folder;
            }
            for (const auto& entry : record.entries) {
                EXPECT_TRUE(fs::exists(directory() / record.folder / entry.file)) << record.folder << "/" << entry.file;
            }
        }
    }

    // Declared first and therefore destroyed last, after the clock, the centre and the harness's
    // hold on the file system.
    testing::TemporaryFolder folder{"history-store"};
    FixedClock clock;
    NotificationCenter center;
    // Shared with the stores, which take it as const; tests keep this non-const pointer to add
    // faults and read the log.
    std::shared_ptr<FaultyFileSystem> files = std::make_shared<FaultyFileSystem>();
    // Counts posts from all stores on this centre. Tests set it to 0 after their preparation, so
    // that just the step under test counts.
    int posts = 0;
    std::vector<HistoryStore*> senders;

private:
    NotificationCenter::Token token_ = 0;
};

// An empty path stands for the whole disk. Both sources have the same volume, so the path alone
// tells them apart.
inline const HistorySource kDisk{"DISK-UUID", ""};
inline const HistorySource kProjects{"DISK-UUID", "Projects"};

}  // namespace sablemere::storefixture
