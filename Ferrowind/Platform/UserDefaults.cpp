#include "Ferrowind/Platform/UserDefaults.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <tuple>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SablemereCore/Platform/AtomicFile.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Platform/FileDescriptor.hpp"
#include "SablemereCore/Platform/ProcessState.hpp"
#include "SablemereCore/Platform/Json.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Platform/PlatformError.hpp"
#include "SablemereCore/Platform/Saturating.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"

namespace ferrowind {
namespace {

using nlohmann::json;
using sablemere::LogCategory;
using sablemere::LogLevel;

// Preferences are small; anything this large was not written by us.
constexpr std::size_t largestFile = 64u << 20;
constexpr const char* dataMarker = "$data";

void logError(const std::string& message) { sablemere::log(LogCategory::general, LogLevel::error, message); }

/// An exclusive flock on the store's lock file, held for the object's lifetime. The lock lives on a file of
/// its own because the data file is replaced by rename at every write, and a lock on a replaced inode guards
/// nothing.
/// Whether the process holding the lock on `path` is stopped, as far as the system tells.
/// The process that holds the lock on `path`, when the system names it.
std::optional<UserDefaults::Written::Holder> lockHolderOf(const std::filesystem::path& path) {
    const sablemere::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    const auto holder = sablemere::SnapshotReadingBudget::lockHolder(file.get());
    if (!holder) return std::nullopt;
    return UserDefaults::Written::Holder{holder->pid, holder->name};
}

bool holderStopped(const std::filesystem::path& path) {
    const sablemere::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return false;
    const auto holder = sablemere::SnapshotReadingBudget::lockHolder(file.get());
    return holder && sablemere::processState(holder->pid) == sablemere::ProcessState::stopped;
}

class FileLock {
public:
    enum class Wait : bool { no, yes };

    explicit FileLock(const std::filesystem::path& path, Wait wait = Wait::yes) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (::flock(fd_, wait == Wait::yes ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    /// Waits at most `bound` for the lock: a holder may be stopped, and the waiter the GUI thread.
    FileLock(const std::filesystem::path& path, std::chrono::milliseconds bound) : FileLock(path, Wait::no) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        std::chrono::milliseconds pause{1};
        while (!held() && error_ == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
            // A holder that runs is writing a small file and lets go within moments; one that is stopped
            // (Ctrl-Z) holds it until someone continues it.
            if (holderStopped(path)) {
                stopped_ = true;
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
            *this = FileLock(path, Wait::no);
        }
    }
    FileLock& operator=(FileLock&& other) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
        stopped_ = other.stopped_;
        return *this;
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }
    /// Not held because its holder was found stopped.
    bool holderWasStopped() const { return stopped_; }

private:
    int fd_ = -1;
    int error_ = 0;
    bool stopped_ = false;
};

enum class ReadResult { loaded, missing, unreadable, damaged };

/// The temporary file of an atomic write of `fileName`: "." + the name + ".tmp-" + the six letters or digits
/// that mkostemp() puts in.
bool isTemporaryFileOf(std::string_view name, std::string_view fileName) {
    constexpr std::string_view marker = ".tmp-";
    if (name.size() != 1 + fileName.size() + marker.size() + 6 || !name.starts_with('.')) return false;
    name.remove_prefix(1);
    if (!name.starts_with(fileName)) return false;
    name.remove_prefix(fileName.size());
    if (!name.starts_with(marker)) return false;
    name.remove_prefix(marker.size());
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

/// The names in `folder` that are temporary files of writes of `fileName`, and regular files.
std::vector<std::string> temporaryFilesOf(int folder, std::string_view fileName) {
    std::vector<std::string> found;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return found;
    DIR* directory = ::fdopendir(listing);
    if (directory == nullptr) {
        ::close(listing);
        return found;
    }
    while (const dirent* entry = ::readdir(directory)) {
        if (!isTemporaryFileOf(entry->d_name, fileName)) continue;
        struct stat info{};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
            found.emplace_back(entry->d_name);
        }
    }
    ::closedir(directory);
    return found;
}

struct DiskState {
    ReadResult result = ReadResult::missing;
    json values = json::object();
    std::string problem;
    /// The system's words for why the file could not be read.
    std::string reason;
};

DiskState readFromDisk(const std::filesystem::path& file) {
    DiskState state;
    auto bytes = sablemere::readFile(file, largestFile);
    if (!bytes.hasValue()) {
        const int code = bytes.error().code;
        if (code == ENOENT) return state;
        state.problem = bytes.error().message + ": " + bytes.error().underlying;
        // A FIFO or a socket in the file's place is refused with EINVAL, whose words would mislead.
        state.reason = code == EINVAL ? std::string("not a regular file") : bytes.error().underlying;
        state.result = code == EFBIG ? ReadResult::damaged : ReadResult::unreadable;
        return state;
    }
    auto parsed = sablemere::parseJSON(bytes.value());
    if (!parsed.hasValue()) {
        state.result = ReadResult::damaged;
        state.problem = parsed.error();
    } else if (!parsed.value().is_object()) {
        state.result = ReadResult::damaged;
        state.problem = "the file does not hold a JSON object";
    } else {
        state.result = ReadResult::loaded;
        state.values = std::move(parsed.value());
    }
    return state;
}

/// Renames the damaged file to "defaults.damaged-<seconds>.json" beside it. Call with the lock held.
void moveAside(const std::filesystem::path& file, const std::string& problem) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    const auto folder = file.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto aside = folder / ("defaults.damaged-" + std::to_string(now + attempt) + ".json");
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            logError("the defaults file was damaged (" + problem + "); moved it aside as " +
                     aside.filename().string() + " and started with the defaults");
            return;
        }
        if (errno == EEXIST) continue;
        if (errno == EINVAL && ::access(aside.c_str(), F_OK) != 0 && ::rename(file.c_str(), aside.c_str()) == 0) {
            logError("the defaults file was damaged (" + problem + "); moved it aside as " +
                     aside.filename().string() + " and started with the defaults");
            return;
        }
        break;
    }
    logError("the defaults file was damaged (" + problem + ") and could not be moved aside: " +
             sablemere::platformErrorFromErrno(errno, "").underlying + "; using the defaults");
}

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encoded(const UserDefaults::Data& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t triple = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(base64Alphabet[(triple >> shift) & 0x3F]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t triple = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) triple |= std::uint32_t{bytes[i + 1]} << 8;
        out.push_back(base64Alphabet[(triple >> 18) & 0x3F]);
        out.push_back(base64Alphabet[(triple >> 12) & 0x3F]);
        out.push_back(rest == 2 ? base64Alphabet[(triple >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<UserDefaults::Data> base64Decoded(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    if (text.size() % 4 == 1) return std::nullopt;
    UserDefaults::Data out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '+') value = 62;
        else if (c == '/') value = 63;
        else return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

bool isDataValue(const json& value) {
    return value.is_object() && value.size() == 1 && value.contains(dataMarker) && value[dataMarker].is_string();
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) { removeStaleTemporaryFiles(); }

void UserDefaults::removeStaleTemporaryFiles() {
    const sablemere::FileDescriptor folder(::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return;
    const std::string fileName = file_.filename().string();
    // Nearly always none: then the lock file is neither made nor taken.
    if (temporaryFilesOf(folder.get(), fileName).empty()) return;
    // Every write holds the lock from before it makes its temporary file until that file is renamed or gone:
    // with the lock, each one left is a write's that was killed. Held by another, a write is under way now,
    // and its file is left alone until a later start.
    FileLock lock(lockFile(), FileLock::Wait::no);
    if (!lock.held()) return;
    std::vector<std::string> removed;
    for (const std::string& name : temporaryFilesOf(folder.get(), fileName)) {
        if (::unlinkat(folder.get(), name.c_str(), 0) == 0) removed.push_back(name);
        else if (errno != ENOENT) logError("cannot remove a temporary file of the settings: " + sablemere::errnoName(errno));
    }
    if (removed.empty()) return;
    std::string list;
    for (const std::string& name : removed) list += (list.empty() ? "" : ", ") + name;
    sablemere::log(LogCategory::general, LogLevel::notice,
                   "removed " + std::to_string(removed.size()) + " temporary files that interrupted settings writes left: " + list);
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults instance(sablemere::configDirectory() / "defaults.json");
    return instance;
}

std::filesystem::path UserDefaults::lockFile() const {
    auto path = file_;
    path += ".lock";
    return path;
}

std::optional<UserDefaults::FileIdentity> UserDefaults::currentIdentity() const {
    struct stat info{};
    if (::stat(file_.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{
        .device = static_cast<std::uint64_t>(info.st_dev),
        .inode = static_cast<std::uint64_t>(info.st_ino),
        .size = static_cast<std::int64_t>(info.st_size),
        .modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
    };
}

namespace {
bool changed(json& values, const std::string& name, const UserDefaults::Change& change);
}  // namespace

void UserDefaults::refreshIfChanged() {
    // The identity is taken before the bytes are read: if the file changes in between, the next read
    // sees a newer identity and reads again, rather than trusting old bytes forever.
    const auto identity = currentIdentity();
    if (loadedOnce_ && identity == loadedIdentity_) return;
    loadedOnce_ = true;
    loadedIdentity_ = identity;
    if (!identity) {
        values_ = json::object();
        remakePending();
        return;
    }
    DiskState state = readFromDisk(file_);
    if (state.result == ReadResult::damaged) {
        // Look again under the lock: a writer may have just replaced the damaged file with a good one.
        FileLock lock(lockFile(), lockBound);
        loadedIdentity_ = currentIdentity();
        state = readFromDisk(file_);
        if (state.result == ReadResult::damaged) {
            if (lock.held()) moveAside(file_, state.problem);
            else logError("the defaults file is damaged (" + state.problem + "); using the defaults");
            loadedIdentity_ = currentIdentity();
            values_ = json::object();
            remakePending();
            return;
        }
    }
    switch (state.result) {
    case ReadResult::loaded: values_ = std::move(state.values); break;
    case ReadResult::missing: values_ = json::object(); break;
    case ReadResult::unreadable:
        // Keep what was known; the write path refuses to overwrite a file it could not read.
        logError("cannot read the defaults file (" + state.problem + ")");
        return;
    case ReadResult::damaged: break;
    }
    remakePending();
}

void UserDefaults::remakePending() {
    // Changes still waiting for the lock are this process's latest word: what it reads shows them, made to what
    // other processes stored since, as they will be stored.
    for (const auto& [name, change] : pending_) (void)changed(values_, name, change);
}

namespace {

/// `change` made to what `values` holds under `name`; false when the value stays as it was.
bool changed(json& values, const std::string& name, const UserDefaults::Change& change) {
    const auto found = values.find(name);
    std::optional<json> before;
    if (found != values.end()) before = *found;
    std::optional<json> after = change(before);
    if (after == before) return false;
    if (after) values[name] = std::move(*after);
    else values.erase(name);
    return true;
}

}  // namespace

UserDefaults::Written UserDefaults::write(std::string_view key, const Change& change) {
    std::unique_lock guard(mutex_);
    const std::string name(key);
    const auto valueNow = [&](const json& values) {
        const auto now = values.find(name);
        return now == values.end() ? std::nullopt : std::optional<json>(*now);
    };
    // Left to the store's thread, which makes the change again once the lock comes free, to the value as stored
    // then: a value made now from what this process last read would undo what others stored meanwhile.
    // Kept for this session, so that what the process goes on doing agrees with what it was told; the caller
    // hears that it is not stored.
    const auto keptInMemory = [&](std::string failure) {
        refreshIfChanged();
        (void)changed(values_, name, change);
        return Written{.failure = std::move(failure), .value = valueNow(values_), .pending = std::nullopt};
    };
    const auto deferred = [&] {
        // Made in memory to what was last stored, as the file will be read back: not to what this process
        // happened to read before, or to nothing in one that has not read yet.
        refreshIfChanged();
        const auto before = valueNow(values_);
        json made = values_;
        (void)changed(made, name, change);
        // On disk before anyone hears of it: a change answered as waiting survives the process's end.
        if (auto failure = journalChange(name, before, valueNow(made))) {
            logError("cannot keep a change that waits for the settings' lock (" + *failure + "); \"" + name +
                     "\" is kept for this session only");
            return keptInMemory(std::move(*failure));
        }
        values_ = std::move(made);
        pending_.emplace_back(name, change);
        if (!storer_.joinable() && !finished_) storer_ = std::jthread([this](std::stop_token stop) { storeLoop(stop); });
        pendingAdded_.notify_all();
        return Written{.failure = std::nullopt, .value = valueNow(values_), .pending = Written::Pending{lockHolderOf(lockFile())}};
    };
    // Changes that wait go first; when the lock has come free since, they are stored now with this one.
    if (!pending_.empty() && !storePendingLocked(guard, std::chrono::milliseconds(0))) return deferred();

    if (auto made = sablemere::createDirectories(file_.parent_path(), 0700); !made.hasValue()) {
        logError("cannot create the folder of the defaults file (" + made.error().underlying + "); \"" + name +
                 "\" is kept for this session only");
        return keptInMemory(made.error().underlying);
    }
    FileLock lock(lockFile(), heldLock_ == HeldLock::keptForLater ? lockBound : waitedForBound);
    if (!lock.held() && lock.error() == EWOULDBLOCK) {
        if (heldLock_ == HeldLock::keptForLater) {
            sablemere::log(LogCategory::general, LogLevel::notice,
                           "another process holds the settings' lock; \"" + name + "\" is stored once it lets go");
            return deferred();
        }
        std::string failure = lock.holderWasStopped()
                                  ? std::string(stoppedHolder)
                                  : "another process held its lock for " +
                                        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waitedForBound).count()) +
                                        " s";
        logError("the defaults file can't be written (" + failure + "); \"" + name + "\" is kept for this session only");
        return keptInMemory(std::move(failure));
    }
    if (!lock.held()) {
        logError("cannot lock the defaults file (" + sablemere::errnoName(lock.error()) + "); \"" + name +
                 "\" is kept for this session only");
        return keptInMemory(sablemere::platformErrorFromErrno(lock.error(), "").underlying);
    }
    // The change is made to what is on disk now: another process's keys, and its changes to this one, written
    // since our last read survive.
    DiskState state = readFromDisk(file_);
    if (state.result == ReadResult::unreadable) {
        logError("cannot read the defaults file (" + state.problem + "); \"" + name +
                 "\" is kept for this session only rather than overwriting it");
        return keptInMemory(state.reason);
    }
    if (state.result == ReadResult::damaged) {
        moveAside(file_, state.problem);
        state.values = json::object();
    }
    json merged = std::move(state.values);
    Written written;
    if (changed(merged, name, change) || state.result != ReadResult::loaded) {
        if (auto stored = sablemere::writeFileAtomically(file_, sablemere::dumpPrettySortedJSON(merged) + "\n", 0600);
            !stored.hasValue()) {
            logError("cannot write the defaults file (" + stored.error().underlying + "); \"" + name +
                     "\" is kept for this session only");
            written.failure = stored.error().underlying;
        }
    }
    values_ = std::move(merged);
    written.value = valueNow(values_);
    // Still under the lock, so no other writer can have replaced the file since.
    loadedIdentity_ = currentIdentity();
    loadedOnce_ = true;
    return written;
}

std::optional<json> UserDefaults::lookup(std::string_view key) {
    std::lock_guard guard(mutex_);
    refreshIfChanged();
    const auto found = values_.find(std::string(key));
    if (found == values_.end()) return std::nullopt;
    return *found;
}

std::optional<json> UserDefaults::object(std::string_view key) { return lookup(key); }

bool UserDefaults::contains(std::string_view key) { return lookup(key).has_value(); }

std::optional<std::string> UserDefaults::string(std::string_view key) {
    const auto value = lookup(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::int64_t UserDefaults::integer(std::string_view key) {
    const auto value = lookup(key);
    if (!value) return 0;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned()) {
            const auto unsignedValue = value->get<std::uint64_t>();
            return unsignedValue > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(unsignedValue);
        }
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) return sablemere::clampedInt64(value->get<double>());
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        if (auto parsed = sablemere::parseInt64(text)) return *parsed;
        if (auto parsed = sablemere::parseDouble(text)) return sablemere::clampedInt64(*parsed);
    }
    return 0;
}

double UserDefaults::doubleValue(std::string_view key) {
    const auto value = lookup(key);
    if (!value) return 0;
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) return sablemere::parseDouble(value->get_ref<const std::string&>()).value_or(0);
    return 0;
}

bool UserDefaults::boolValue(std::string_view key) {
    const auto value = lookup(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        return text == "true" || text == "YES" || text == "yes" || text == "1";
    }
    return false;
}

std::optional<json> UserDefaults::array(std::string_view key) {
    auto value = lookup(key);
    if (!value || !value->is_array()) return std::nullopt;
    return value;
}

std::optional<json> UserDefaults::dictionary(std::string_view key) {
    auto value = lookup(key);
    if (!value || !value->is_object() || isDataValue(*value)) return std::nullopt;
    return value;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(std::string_view key) {
    const auto value = lookup(key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(value->size());
    for (const auto& element : *value) {
        if (!element.is_string()) return std::nullopt;
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

std::optional<UserDefaults::Data> UserDefaults::data(std::string_view key) {
    const auto value = lookup(key);
    if (!value) return std::nullopt;
    return dataFrom(*value);
}

json UserDefaults::dictionaryRepresentation() {
    std::lock_guard guard(mutex_);
    refreshIfChanged();
    return values_;
}

UserDefaults::Written UserDefaults::set(std::string_view key, const std::string& value) { return setObject(key, json(value)); }
UserDefaults::Written UserDefaults::set(std::string_view key, std::string_view value) {
    return setObject(key, json(std::string(value)));
}
UserDefaults::Written UserDefaults::set(std::string_view key, const char* value) {
    return setObject(key, json(std::string(value ? value : "")));
}
UserDefaults::Written UserDefaults::set(std::string_view key, std::int64_t value) { return setObject(key, json(value)); }
UserDefaults::Written UserDefaults::set(std::string_view key, int value) { return setObject(key, json(std::int64_t{value})); }
UserDefaults::Written UserDefaults::set(std::string_view key, double value) { return setObject(key, json(value)); }
UserDefaults::Written UserDefaults::set(std::string_view key, bool value) { return setObject(key, json(value)); }
UserDefaults::Written UserDefaults::set(std::string_view key, const std::vector<std::string>& value) {
    return setObject(key, json(value));
}
UserDefaults::Written UserDefaults::set(std::string_view key, const Data& value) { return setObject(key, dataValue(value)); }
UserDefaults::Written UserDefaults::setObject(std::string_view key, const json& value) {
    return write(key, [value](const std::optional<json>&) { return std::optional<json>(value); });
}
UserDefaults::Written UserDefaults::removeObject(std::string_view key) {
    return write(key, [](const std::optional<json>&) { return std::optional<json>(); });
}
UserDefaults::Written UserDefaults::update(std::string_view key, const Change& change) { return write(key, change); }

UserDefaults::~UserDefaults() {
    if (finished_) return;
    // The process's last changes, when no quit stored them: a command line's, a test's. Waited for while the
    // holder of the lock runs (many command lines side by side take it in turn), not once it is stopped.
    if (!finishStoring(exitBound)) {
        logError("another process held the settings' lock until the end: " + std::to_string(pendingCount()) +
                 " changes are kept in " + journalFile().string() + " for the next start");
    }
}

bool UserDefaults::finishStoring(std::chrono::milliseconds bound) {
    // The thread ends first, so that nothing of this object's runs while the exit's handlers tear the
    // process down.
    if (storer_.joinable()) {
        storer_.request_stop();
        storer_.join();
    }
    std::unique_lock guard(mutex_);
    finished_ = true;
    const bool stored = storePendingLocked(guard, bound);
    // Left behind with what still waits, for the next start; gone when nothing does.
    closeJournal();
    return stored;
}

std::string UserDefaults::pendingText(const Written::Pending& pending) {
    if (!pending.holder) return "saved when the process that holds its lock lets go";
    const std::string process = "process " + std::to_string(pending.holder->pid);
    return "saved when " + process + (pending.holder->name.empty() ? "" : " (" + pending.holder->name + ")") + " lets go of its lock";
}

std::filesystem::path UserDefaults::journalFile() {
    const std::lock_guard guard(mutex_);
    return journalPath_;
}

namespace {

constexpr std::string_view journalMarker = ".pending-";
constexpr std::string_view journalOpeningMarker = ".opening-";

/// A journal line: {"key": name, "before": [value] or [], "after": [value] or []}.
std::string journalLine(const std::string& name, const std::optional<json>& before, const std::optional<json>& after) {
    const auto boxed = [](const std::optional<json>& value) { return value ? json::array({*value}) : json::array(); };
    return json{{"key", name}, {"before", boxed(before)}, {"after", boxed(after)}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool contains(const json& list, const json& element) {
    return std::find(list.begin(), list.end(), element) != list.end();
}

/// `stored` with what the change from `base` to `after` added put in and what it took out taken out.
json rebasedList(const json& stored, const json& base, const json& after) {
    json result = json::array();
    for (const auto& element : stored) {
        if (!(contains(base, element) && !contains(after, element))) result.push_back(element);
    }
    for (const auto& element : after) {
        if (!contains(base, element) && !contains(result, element)) result.push_back(element);
    }
    return result;
}

/// The list that a data value holds as JSON text (the alert rules are kept so); none for other data.
std::optional<json> listInData(const json& value) {
    if (!isDataValue(value)) return std::nullopt;
    const auto bytes = base64Decoded(value[dataMarker].get<std::string>());
    if (!bytes) return std::nullopt;
    auto list = json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!list.is_array()) return std::nullopt;
    return list;
}

/// A change read back from a journal, made again to the value as stored then: what the change added to a
/// list or a dictionary is added, what it took out is taken out, and anything else becomes what it made.
UserDefaults::Change replayed(std::optional<json> before, std::optional<json> after) {
    return [before = std::move(before), after = std::move(after)](std::optional<json> stored) -> std::optional<json> {
        if (stored == before || !stored || !after) return after;
        if (stored->is_array() && after->is_array()) {
            return rebasedList(*stored, before && before->is_array() ? *before : json::array(), *after);
        }
        // Another process may have stored its own rule since: a list kept as data is merged as a list is,
        // so that neither that rule nor the one this change made is lost.
        const auto storedList = listInData(*stored);
        const auto afterList = listInData(*after);
        const auto beforeList = before ? listInData(*before) : std::optional<json>(json::array());
        if (storedList && afterList && beforeList) {
            const std::string text = rebasedList(*storedList, *beforeList, *afterList).dump(-1, ' ', false, json::error_handler_t::replace);
            return UserDefaults::dataValue(UserDefaults::Data(text.begin(), text.end()));
        }
        if (stored->is_object() && after->is_object() && !isDataValue(*after) && !isDataValue(*stored)) {
            const json base = before && before->is_object() ? *before : json::object();
            json result = *stored;
            for (const auto& [key, value] : base.items()) {
                if (!after->contains(key)) result.erase(key);
            }
            for (const auto& [key, value] : after->items()) {
                if (!base.contains(key) || base[key] != value) result[key] = value;
            }
            return result;
        }
        return after;
    };
}

std::optional<std::string> writeWhole(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return sablemere::platformErrorFromErrno(errno, "").underlying;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

std::optional<std::string> syncFolder(const std::filesystem::path& folder) {
    const sablemere::FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.valid() || (::fsync(descriptor.get()) != 0 && errno != EINVAL)) {
        return sablemere::platformErrorFromErrno(errno, "").underlying;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> UserDefaults::journalChange(const std::string& name, const std::optional<json>& before,
                                                       const std::optional<json>& after) {
    if (!journal_.valid()) {
        const auto folder = file_.parent_path();
        if (auto made = sablemere::createDirectories(folder, 0700); !made.hasValue()) return made.error().underlying;
        // Made under a name no other process takes for a journal, locked, then named: a journal seen under
        // its name without its lock is one whose process has ended.
        std::string opening = (folder / (file_.filename().string() + std::string(journalOpeningMarker) + "XXXXXX")).string();
        sablemere::FileDescriptor made(::mkostemp(opening.data(), O_APPEND | O_CLOEXEC));
        if (!made.valid()) return sablemere::platformErrorFromErrno(errno, "").underlying;
        auto named = file_;
        named += std::string(journalMarker) + opening.substr(opening.size() - 6);
        if (::flock(made.get(), LOCK_EX | LOCK_NB) != 0 || ::rename(opening.c_str(), named.c_str()) != 0) {
            const int error = errno;
            ::unlink(opening.c_str());
            return sablemere::platformErrorFromErrno(error, "").underlying;
        }
        if (auto failure = syncFolder(folder)) return failure;
        journal_ = std::move(made);
        journalPath_ = std::move(named);
    }
    if (auto failure = writeWhole(journal_.get(), journalLine(name, before, after))) return failure;
    if (::fdatasync(journal_.get()) != 0) return sablemere::platformErrorFromErrno(errno, "").underlying;
    return std::nullopt;
}

void UserDefaults::clearJournal() {
    if (journal_.valid() && ::ftruncate(journal_.get(), 0) == 0) (void)::fdatasync(journal_.get());
}

void UserDefaults::closeJournal() {
    if (!journal_.valid()) return;
    if (pending_.empty()) {
        ::unlink(journalPath_.c_str());
        journalPath_.clear();
    }
    journal_.reset();
}

UserDefaults::EarlierChanges UserDefaults::takeOverEarlierChanges() {
    std::unique_lock guard(mutex_);
    EarlierChanges found;
    const std::string prefix = file_.filename().string() + std::string(journalMarker);
    std::error_code error;
    std::vector<std::filesystem::path> journals;
    for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path(), error)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(prefix) && entry.path() != journalPath_) journals.push_back(entry.path());
    }
    std::sort(journals.begin(), journals.end());
    for (const auto& path : journals) {
        const sablemere::FileDescriptor journal(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        if (!journal.valid()) continue;
        // Held: its process runs and stores them itself.
        if (::flock(journal.get(), LOCK_EX | LOCK_NB) != 0) continue;
        struct stat info{};
        // Gone meanwhile: another start took it over first.
        if (::fstat(journal.get(), &info) != 0 || info.st_nlink == 0 || !S_ISREG(info.st_mode)) continue;
        if (static_cast<std::size_t>(info.st_size) > largestFile) {
            found.problems.push_back(path.string() + ": too large to be a journal of settings");
            continue;
        }
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t read = 0;
        while (read < bytes.size()) {
            const auto got = ::pread(journal.get(), bytes.data() + read, bytes.size() - read, static_cast<off_t>(read));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            read += static_cast<std::size_t>(got);
        }
        if (read < bytes.size()) {
            found.problems.push_back(path.string() + ": " + sablemere::platformErrorFromErrno(errno, "").underlying);
            continue;
        }
        std::vector<std::tuple<std::string, std::optional<json>, std::optional<json>>> entries;
        std::size_t start = 0;
        while (start < bytes.size()) {
            auto end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            const auto line = json::parse(std::string_view(bytes).substr(start, end - start), nullptr, false);
            start = end + 1;
            const auto unboxed = [](const json& box) {
                return box.empty() ? std::optional<json>() : std::optional<json>(box.front());
            };
            if (line.is_object() && line.contains("key") && line["key"].is_string() && line.contains("before") &&
                line["before"].is_array() && line["before"].size() <= 1 && line.contains("after") &&
                line["after"].is_array() && line["after"].size() <= 1) {
                entries.emplace_back(line["key"].get<std::string>(), unboxed(line["before"]), unboxed(line["after"]));
            } else {
                ++found.unreadable;
            }
        }
        // Kept in this process's journal before the other one goes, so that a crash now loses neither.
        std::optional<std::string> failure;
        for (const auto& [name, before, after] : entries) {
            if ((failure = journalChange(name, before, after))) break;
        }
        if (failure) {
            found.problems.push_back(path.string() + ": " + *failure);
            continue;
        }
        refreshIfChanged();
        for (auto& [name, before, after] : entries) {
            auto change = replayed(std::move(before), std::move(after));
            (void)changed(values_, name, change);
            pending_.emplace_back(name, std::move(change));
            found.keys.push_back(name);
        }
        ::unlink(path.c_str());
    }
    if (!pending_.empty() && !finished_) {
        if (!storer_.joinable()) storer_ = std::jthread([this](std::stop_token stop) { storeLoop(stop); });
        pendingAdded_.notify_all();
    }
    return found;
}

std::size_t UserDefaults::pendingCount() {
    const std::lock_guard guard(mutex_);
    return pending_.size();
}

bool UserDefaults::storePending(std::chrono::milliseconds bound) {
    std::unique_lock guard(mutex_);
    return storePendingLocked(guard, bound);
}

bool UserDefaults::storePendingLocked(std::unique_lock<std::mutex>& guard, std::chrono::milliseconds bound) {
    if (pending_.empty()) return true;
    // Readers and writers of this process go on while the lock is waited for: they keep to memory meanwhile.
    guard.unlock();
    FileLock lock(lockFile(), bound);
    guard.lock();
    if (!lock.held() || pending_.empty()) return pending_.empty();
    DiskState state = readFromDisk(file_);
    if (state.result == ReadResult::unreadable) {
        logError("cannot read the defaults file (" + state.problem + "); " + std::to_string(pending_.size()) +
                 " changes are kept for this session only rather than overwriting it");
        pending_.clear();
        return true;
    }
    if (state.result == ReadResult::damaged) {
        moveAside(file_, state.problem);
        state.values = json::object();
    }
    json merged = std::move(state.values);
    for (const auto& [name, change] : pending_) (void)changed(merged, name, change);
    if (auto stored = sablemere::writeFileAtomically(file_, sablemere::dumpPrettySortedJSON(merged) + "\n", 0600);
        !stored.hasValue()) {
        // The journal keeps them for the next start, which tries again.
        logError("cannot write the defaults file (" + stored.error().underlying + "); " + std::to_string(pending_.size()) +
                 " changes are kept for this session only");
    } else {
        clearJournal();
    }
    pending_.clear();
    values_ = std::move(merged);
    loadedIdentity_ = currentIdentity();
    loadedOnce_ = true;
    return true;
}

void UserDefaults::storeLoop(std::stop_token stop) {
    // Looked at a few times a second: a lock held that long is held by a process that is stopped or stuck.
    constexpr std::chrono::milliseconds interval{200};
    std::unique_lock guard(mutex_);
    while (!stop.stop_requested()) {
        pendingAdded_.wait(guard, stop, [this] { return !pending_.empty(); });
        if (stop.stop_requested()) break;
        if (!storePendingLocked(guard, std::chrono::milliseconds(0))) {
            pendingAdded_.wait_for(guard, stop, interval, [] { return false; });
        }
    }
    // What still waits is left to `finishStoring`, on the thread that ends the process.
}

UserDefaults::Written UserDefaults::changeOrPutBack(std::string_view key, const std::function<Written()>& change) {
    const auto previous = object(key);
    auto written = change();
    if (written) return written;
    // Fails on disk as the change did; what counts is the copy in memory.
    if (previous) (void)setObject(key, *previous);
    else (void)removeObject(key);
    return written;
}

json UserDefaults::dataValue(const Data& bytes) { return json{{dataMarker, base64Encoded(bytes)}}; }

std::optional<UserDefaults::Data> UserDefaults::dataFrom(const json& value) {
    if (!isDataValue(value)) return std::nullopt;
    return base64Decoded(value[dataMarker].get_ref<const std::string&>());
}

}  // namespace ferrowind
