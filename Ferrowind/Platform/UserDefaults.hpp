#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "SablemereCore/Platform/FileDescriptor.hpp"

namespace ferrowind {

/// The typed preferences file ($XDG_CONFIG_HOME/Ferrowind/defaults.json, mode 0600): one JSON object whose
/// values keep their type (string, integer, double, bool, array, dictionary, and data written {"$data": base64}).
///
/// Every write re-reads the file under an flock, applies this one change to what it holds then and replaces the
/// file atomically, so processes writing side by side lose nothing: a key another process wrote since is kept,
/// and a change of one part of a value (an element of a list) is made by update() on the value as stored now.
/// A read notices when another process replaced the file and reads it again. A damaged file is moved aside as
/// "defaults.damaged-<seconds>.json" and logged; the store then starts empty.
/// A writer waits for the lock only while its holder runs, and for `lockBound` at most: another process may hold
/// it stopped (Ctrl-Z). A
/// change that finds it held longer is kept in memory, read back as made, and made again to the file as it is
/// then by a thread of the store's as soon as the lock comes free, or at the latest when the store ends. Such a
/// change is written to the store's journal ("defaults.json.pending-XXXXXX" beside the file, synced) before the
/// caller hears of it, so that neither a quit that cannot wait for the lock nor a crash loses it: a journal whose
/// process has ended is taken over by the next `takeOverEarlierChanges`. The temporary files of writes that were
/// killed are removed when a store is made.
/// Safe to use from any thread.
class UserDefaults {
public:
    using Data = std::vector<std::uint8_t>;

    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    /// The application's store in the configuration folder.
    static UserDefaults& standard();
    const std::filesystem::path& file() const { return file_; }

    /// The stored value as written in the file (data still in its {"$data": ...} form).
    std::optional<nlohmann::json> object(std::string_view key);
    bool contains(std::string_view key);
    /// A string value; other types give nothing.
    std::optional<std::string> string(std::string_view key);
    /// An integer; a double is truncated, a bool is 0 or 1, a numeric string is read; otherwise 0.
    std::int64_t integer(std::string_view key);
    /// A number, a bool as 0 or 1, or a numeric string; otherwise 0.
    double doubleValue(std::string_view key);
    /// A bool; a number is true when not zero, a string when "true", "YES" or "1"; otherwise false.
    bool boolValue(std::string_view key);
    std::optional<nlohmann::json> array(std::string_view key);
    /// A dictionary (JSON object); a data value is not one.
    std::optional<nlohmann::json> dictionary(std::string_view key);
    /// An array of strings only; any other element makes it nothing.
    std::optional<std::vector<std::string>> stringArray(std::string_view key);
    std::optional<Data> data(std::string_view key);
    /// Every key with its stored value.
    nlohmann::json dictionaryRepresentation();

    /// How a change went: written to the file, or not (the folder, the lock file or the file itself could
    /// not be made, read or written, or was something else than a file) and then kept for this session only.
    struct Written {
        /// Why the change did not reach the file, in the system's words ("Permission denied"); none when it did.
        std::optional<std::string> failure;
        /// What the key holds after the change, as this process reads it now: in the file, or in memory when
        /// the change waits for the lock or was kept for the session.
        std::optional<nlohmann::json> value;
        /// The process that holds the file's lock, when the system names it.
        struct Holder {
            int pid = 0;
            /// Its command name; empty when it cannot be read.
            std::string name;
        };
        /// Set when the change waits for another process's lock: it is kept in the journal and stored once that
        /// process lets go (by this process, or by the next start if this one ends first).
        struct Pending {
            std::optional<Holder> holder;
        };
        std::optional<Pending> pending;
        explicit operator bool() const { return !failure; }
    };
    /// What a change that waits tells its user: "saved when process N (name) lets go of its lock".
    static std::string pendingText(const Written::Pending& pending);

    // A change that does not reach the disk is logged, and kept in memory until the process ends; a caller
    // acting for the user tells the user from the answer.
    Written set(std::string_view key, const std::string& value);
    Written set(std::string_view key, std::string_view value);
    Written set(std::string_view key, const char* value);
    Written set(std::string_view key, std::int64_t value);
    Written set(std::string_view key, int value);
    Written set(std::string_view key, double value);
    Written set(std::string_view key, bool value);
    Written set(std::string_view key, const std::vector<std::string>& value);
    Written set(std::string_view key, const Data& value);
    /// Any JSON value (an array or a dictionary, typically); use dataValue() to nest data in it.
    Written setObject(std::string_view key, const nlohmann::json& value);
    Written removeObject(std::string_view key);
    /// What the value under a key becomes, given what is stored under it at the time of the write (none when
    /// nothing is); none removes the key.
    using Change = std::function<std::optional<nlohmann::json>(std::optional<nlohmann::json> stored)>;
    /// Makes `change` to the value as the file holds it now: run under the writers' lock on what was just read,
    /// so that an element added or removed is added to or removed from the list as other processes left it,
    /// rather than writing back a copy they have changed since. When the file cannot be read or written, `change`
    /// is made to the value held in memory, kept for this session. Nothing is written when the value stays the same.
    /// A change that waits for the lock is kept and made again, maybe more than once and after the call returned,
    /// to the value as read then: it holds copies of what it needs, never references to its caller's things, and
    /// gives back what it made only through the answer's `value`.
    Written update(std::string_view key, const Change& change);
    /// Makes `change` to what is held under `key`; when it did not reach the file, holds what was held
    /// before again instead of keeping the change for the session, for a change whose user must not see
    /// what is gone at the next start.
    Written changeOrPutBack(std::string_view key, const std::function<Written()>& change);

    /// What a write does when another process holds the lock longer than a moment. A process that goes on
    /// (the application) keeps the change for later, as said above, so that no thread of its waits long. One
    /// that ends once it answered (a command line) has no later: it waits while the holder runs, and when the
    /// holder is stopped the change is not stored and the answer says so.
    enum class HeldLock { keptForLater, waitedFor };
    void setHeldLock(HeldLock heldLock) {
        const std::lock_guard guard(mutex_);
        heldLock_ = heldLock;
    }
    /// How long a write waits for another process's lock while its holder runs before it leaves the change to
    /// the store's thread; a stopped holder is not waited for.
    static constexpr std::chrono::milliseconds lockBound{2000};
    /// Why a change that is not kept for later was not stored, when the holder of the lock is stopped.
    static constexpr std::string_view stoppedHolder = "another process holds its lock and is stopped";
    /// The same when changes are not kept for later: many command lines side by side take the lock in turn.
    static constexpr std::chrono::milliseconds waitedForBound{60000};
    /// How long the store's end waits for a lock whose holder runs, when no quit stored what waits before.
    static constexpr std::chrono::milliseconds exitBound{10000};
    /// Stores the changes still waiting for the lock, waiting for it at most `bound`; whether none waits now.
    bool storePending(std::chrono::milliseconds bound);
    /// Ends the store's thread, then stores what still waits as `storePending` does: the quit's last word on
    /// the settings, said while the process is whole. Whether none waits now. Without it, the exit's handlers
    /// end the thread and wait one second more for the lock.
    bool finishStoring(std::chrono::milliseconds bound);
    /// How many changes wait for the lock (each change, several to one key too).
    std::size_t pendingCount();
    /// Where the changes that wait are kept until they are stored; empty while none has waited.
    std::filesystem::path journalFile();

    /// What `takeOverEarlierChanges` found.
    struct EarlierChanges {
        /// The keys of the changes taken over, in their order (a key once per change).
        std::vector<std::string> keys;
        /// Lines of a journal that could not be read (a write cut short by a crash, before it was answered).
        std::size_t unreadable = 0;
        /// Why a journal could not be taken over; it stays for a later start.
        std::vector<std::string> problems;
    };
    /// Takes over the changes of journals left by processes that ended before they could store them: each
    /// is made again, as a change of this process that waits, to the file as it is when the lock comes
    /// (right away when it is free). A journal whose process still runs is left to it.
    EarlierChanges takeOverEarlierChanges();

    /// The {"$data": base64} form of bytes, and back (nothing when the value is not that form or not base64).
    static nlohmann::json dataValue(const Data& bytes);
    static std::optional<Data> dataFrom(const nlohmann::json& value);

private:
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = -1;
        std::int64_t modifiedNanoseconds = 0;
        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };
    enum class LoadResult { loaded, missing, unreadable };

    /// Removes the temporary files that writes cut short left beside the file, but none of a write under way.
    void removeStaleTemporaryFiles();
    std::optional<nlohmann::json> lookup(std::string_view key);
    void refreshIfChanged();
    /// Makes the changes that wait for the lock to `values_`, just read.
    void remakePending();
    LoadResult load(nlohmann::json& into, FileIdentity& identity, bool mayMoveAside);
    Written write(std::string_view key, const Change& change);
    std::optional<FileIdentity> currentIdentity() const;
    std::filesystem::path lockFile() const;
    /// Appends one waiting change to the journal and syncs it; why not, when it could not. Under `mutex_`.
    std::optional<std::string> journalChange(const std::string& name, const std::optional<nlohmann::json>& before,
                                             const std::optional<nlohmann::json>& after);
    /// Empties the journal once what it holds is stored; under `mutex_`.
    void clearJournal();
    /// Closes the journal and removes it when nothing waits; under `mutex_`.
    void closeJournal();

    std::filesystem::path file_;
    std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    std::optional<FileIdentity> loadedIdentity_;
    bool loadedOnce_ = false;
    /// The changes that wait for the lock, in the order they were made, with their keys; under `mutex_`. The
    /// changes, not the values they made: each is made to the value as stored when the lock comes.
    std::vector<std::pair<std::string, Change>> pending_;
    std::condition_variable_any pendingAdded_;
    /// Stores `pending_` once the lock comes free; made at the first change that waits.
    std::jthread storer_;
    /// `finishStoring` ran: nothing is stored any more by the exit's handlers.
    bool finished_ = false;
    HeldLock heldLock_ = HeldLock::keptForLater;
    /// The journal of the changes that wait, held under an flock for the process's life, so that another
    /// process tells a journal whose process ended; made at the first change that waits.
    sablemere::FileDescriptor journal_;
    std::filesystem::path journalPath_;

    /// Takes the lock if it comes within `bound` and stores `pending_`; under `guard` on `mutex_`, which it
    /// leaves while it waits. Whether none waits now.
    bool storePendingLocked(std::unique_lock<std::mutex>& guard, std::chrono::milliseconds bound);
    void storeLoop(std::stop_token stop);
};

}  // namespace ferrowind
