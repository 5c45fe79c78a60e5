#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "SablemereCore/Owners/FileProbe.hpp"
#include "SablemereCore/Owners/OwnerIndex.hpp"
#include "SablemereCore/Owners/PreferredLanguages.hpp"
#include "SablemereCore/Platform/Expected.hpp"

namespace sablemere {

/// What the application has learned about the installed applications (the desktop entries under the
/// XDG application folders), kept between runs so that a refresh checks file stamps instead of reading
/// every entry again. Not thread-safe: one refresh at a time (OwnerIndexStore guarantees it).
class OwnerIndex::Cache {
public:
    /// The state of one path at one moment; error is 0 or the errno of the status call (then the other
    /// fields are 0).
    struct Stamp {
        std::uint64_t inode = 0;
        std::int64_t modified = 0;
        std::int64_t nanos = 0;
        std::int64_t size = 0;
        std::int32_t error = 0;

        static Stamp of(const FileStatus& status);
        /// A status call now gives the same answer.
        bool isCurrent(const FileStatus& now) const { return *this == of(now); }

        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    using Stamps = std::map<std::string, Stamp>;

    /// One desktop entry read successfully, keyed by its path.
    struct Record {
        /// The file that was read: the desktop entry itself.
        std::string plistPath;
        Stamps stamps;
        App app;
        std::vector<std::string> failures;

        friend bool operator==(const Record&, const Record&) = default;
    };

    /// An entry that gave no application: unreadable, damaged, or (with no errors) hidden or not an
    /// application. Kept so that it is not read again while its file keeps its stamp.
    struct Failure {
        Stamps stamps;
        std::set<std::string> readablePlists;
        std::vector<std::string> errors;

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    /// One listed folder.
    struct Directory {
        Stamp stamp;
        /// Paths of its entries, in ascending order of their names.
        std::vector<std::string> children;
        bool readable = false;
        std::optional<std::string> failure;

        friend bool operator==(const Directory&, const Directory&) = default;
    };

    /// A code-signature result. Linux applications carry none, so the table stays empty; the record is
    /// kept so the file keeps its shape.
    struct Signature {
        Stamps stamps;
        std::vector<std::string> groups;
        std::optional<std::string> failure;

        friend bool operator==(const Signature&, const Signature&) = default;
    };

    /// The persisted state: exactly what the cache file holds.
    struct Store {
        std::map<std::string, Record> records;
        std::map<std::string, Directory> directories;
        std::map<std::string, Failure> failures;
        std::map<std::string, Signature> signatures;
        std::vector<std::string> languages;
        std::vector<std::string> roots;
        std::optional<OwnerIndex> index;

        static Store empty(std::vector<std::string> languages);
        nlohmann::json json() const;
        /// Fails on a missing required key or a value of the wrong type anywhere.
        static Expected<Store, std::string> fromJSON(const nlohmann::json& json);

        friend bool operator==(const Store&, const Store&) = default;
    };

    /// What one refresh returns.
    struct Result {
        OwnerIndex index;
        bool reused = false;
        double discoveryMS = 0;
        double buildMS = 0;
        double signatureMS = 0;
        int signatureCount = 0;
        /// Sorted ascending, not de-duplicated.
        std::vector<std::string> failures;
        /// Per root path, "<n> app bundles".
        std::map<std::string, std::string> directories;
        /// Per check that ran: "directories", "bundles", "failures", and "diagnostics" on the fast path.
        std::map<std::string, double> validationMS;
    };

    /// A desktop entry found by the search.
    struct Found {
        std::string path;
        /// Its desktop-file ID.
        std::string id;
        /// The application folder it lies under.
        std::string root;

        friend bool operator==(const Found&, const Found&) = default;
    };

    /// What one reader gives back for one entry.
    struct BundleOutcome {
        std::string path;
        std::optional<Record> record;
        /// Empty with a record, and empty for an entry skipped on purpose (hidden, not an application).
        std::vector<std::string> errors;
        int signatureCount = 0;
        double signatureMS = 0;
        /// The stamps taken before the file was read, so a change while reading shows next time.
        Stamps stamps;
    };

    /// What the signature step answers for one item.
    struct SignatureAnswer {
        Stamps stamps;
        std::vector<std::string> groups;
        std::optional<std::string> failure;
        int computedCount = 0;
        double milliseconds = 0;
    };

    /// The state one search shares between its steps.
    struct SearchState {
        std::set<std::string> visited;
        bool changed = false;
        std::vector<std::string> failures;
    };

    struct Discovery {
        /// The entries found; where two roots hold one desktop-file ID, only the earlier root's.
        std::vector<Found> found;
        std::map<std::string, std::string> summaries;
    };

    /// Loads the store from the file (any problem gives the empty store, silently).
    /// Without a persistence path nothing is ever read or written.
    Cache(std::optional<std::filesystem::path> persistenceURL, std::vector<std::string> roots,
          std::vector<std::string> languages = preferredLanguages(),
          std::shared_ptr<const FileProbe> probe = systemFileProbe());

    /// $XDG_CACHE_HOME/Ferrowind/OwnerIndex-v3.json.
    static std::filesystem::path defaultPersistenceURL();
    /// The XDG application folders in precedence order, then the Flatpak and Snap exports.
    static std::vector<std::string> defaultRoots();
    static std::vector<std::string> applicationRoots(std::string_view dataHome, std::string_view dataDirs,
                                                     std::string_view home);

    /// Brings the store up to date and returns the index. Never fails: problems become failure texts.
    Result refresh();
    /// Writes the store; the failure text to report, if any.
    std::optional<std::string> persist();
    void reset();

    const std::optional<std::filesystem::path>& persistenceURL() const { return persistenceURL_; }
    const std::vector<std::string>& roots() const { return roots_; }
    const Store& store() const { return store_; }
    const std::optional<Result>& cached() const { return cached_; }

    // File stamps and the currency of stored records.
    Stamp stamp(const std::string& path) const;
    bool isCurrent(const Directory& directory, const std::string& path) const;
    bool isCurrent(const Record& record) const;
    bool isCurrent(const Failure& failure) const;
    bool directoriesAreCurrent() const;
    bool recordsAreCurrent() const;
    bool failuresAreCurrent() const;
    /// The paths of the map whose stamp has no error and that open for reading now.
    std::set<std::string> readablePlists(const Stamps& stamps) const;
    /// The path is one of the folders or lies inside one.
    static bool isWithin(std::string_view path, const std::vector<std::string>& folders);
    /// The path lies strictly inside the root.
    static bool isInside(std::string_view path, std::string_view root);

    // The small operations over the store that a refresh uses.
    bool recordChanged(const std::string& path, const std::map<std::string, Record>& records) const;
    bool failureChanged(const std::string& path, const std::map<std::string, Failure>& failures) const;
    std::pair<std::string, std::string> rootSummary(const std::string& root) const;
    static App assignOwner(const App& app, const std::map<std::string, Record>& records);

    // The search.
    /// A folder's entries as paths, sorted by name; through the stored listing while it is current.
    std::vector<std::string> contents(const std::string& folder, SearchState& state);
    Discovery discoverBundles(SearchState& state);

    /// Reads one desktop entry.
    BundleOutcome readBundle(const Found& entry) const;
    /// Linux applications carry no code signature: always the empty answer, nothing stored.
    SignatureAnswer signature(const std::string& path, const Stamps& stamps) const;

private:
    void searchRoot(const std::string& root, SearchState& state, std::set<std::string>& ids,
                    std::vector<Found>& found);

    std::optional<std::filesystem::path> persistenceURL_;
    std::vector<std::string> roots_;
    std::vector<std::string> languages_;
    std::shared_ptr<const FileProbe> probe_;
    Store store_;
    std::optional<Result> cached_;
};

}  // namespace sablemere
