/*
 * Keeps a stamped record of the desktop entries under the application folders and turns it into an
 * `OwnerIndex`, rereading only what moved. `refresh` first asks the probe whether the stored
 * folders, records and failures still match the disk and, if they do, answers from the store.
 * Otherwise it walks the roots through the stored listings, sorts the entries into kept and
 * pending, reads the pending ones on a few threads and replaces the store's tables. The store is
 * then written to the cache file if something moved or if no earlier result is held. Worker
 * threads only read the object; changes to `store_` and `cached_` happen on the calling thread.
 */
#include "SablemereCore/Owners/OwnerIndexCache.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "SablemereCore/Owners/DesktopEntry.hpp"
#include "SablemereCore/Platform/AtomicFile.hpp"
#include "SablemereCore/Platform/Json.hpp"
#include "SablemereCore/Platform/PlatformError.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/XdgPaths.hpp"

namespace sablemere {
namespace {

using Clock = std::chrono::steady_clock;
using Cache = OwnerIndex::Cache;

// Both the largest number of workers and the step between one worker's positions, so the loops
// that share out work must step by this same constant.
constexpr std::size_t workerLimit = 4;
// A desktop entry is a few kilobytes; anything far larger is not one and is not read whole.
constexpr std::size_t maxEntryBytes = 1024 * 1024;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs body(w) for each worker w below min(count, 4); worker w takes positions w, w + 4, w + 8...
template <class Body> void forEachWorker(std::size_t count, const Body& body) {
    // With 10 items there are four workers: worker 0 takes 0, 4, 8 and worker 3 takes 3, 7. With 3
    // items there are three workers, and the step of 4 leaves each a single position, so nothing
    // is missed or done twice.
    const std::size_t workers = std::min(count, workerLimit);
    // Without this return, `workers - 1` below would wrap around to a huge unsigned number.
    if (workers == 0) return;
    std::vector<std::jthread> threads;
    threads.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) threads.emplace_back([&body, w] { body(w); });
    // The calling thread does the first share itself. The jthreads join when the vector goes out
    // of scope, so on return all the work is finished and the captured reference to `body` was
    // valid throughout.
    body(0);
}

// Every worker stops at its first stale entry, and at any other worker's.
template <class Entry, class Test> bool allCurrent(const std::vector<Entry>& entries, const Test& isCurrent) {
    std::atomic<bool> current{true};
    forEachWorker(entries.size(), [&](std::size_t w) {
        // Relaxed order is enough because the flag only lets workers give up early; no other data
        // is handed over through it.
        for (std::size_t i = w; i < entries.size() && current.load(std::memory_order_relaxed); i += workerLimit) {
            if (!isCurrent(entries[i])) {
                current.store(false, std::memory_order_relaxed);
                return;
            }
        }
    });
    // The workers have been joined by now, so a stale entry found by one of them is visible here.
    // An empty table counts as current.
    return current.load();
}

// Copies a map into a vector, because the workers reach their entries by position and a map has no
// random access.
template <class Map> std::vector<std::pair<std::string, typename Map::mapped_type>> pairs(const Map& map) {
    return {map.begin(), map.end()};
}

std::string errnoText(int error) { return platformErrorFromErrno(error, {}).underlying; }

std::string describe(const PlatformError& error) {
    return error.underlying.empty() ? error.message : error.message + ": " + error.underlying;
}

// Leaves a lone "/" and an empty string as they are; "/a//" becomes "/a".
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Gives "/a" for "/a/b", "/" for "/a" and an empty string for a path without a slash. A loop that
// climbs with it must stop at both "/" and the empty string.
std::string parentFolder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// The check for an existing slash keeps the root folder right: "/" and "x" give "/x", not "//x".
std::string joinedPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// Names that compare equal in composed form but differ in bytes are ordered by their bytes. This
// keeps the order of a listing fixed, and with it the choice of which file claims an ID first.
bool byName(const std::string& a, const std::string& b) {
    const int order = compareComposed(a, b);
    return order != 0 ? order < 0 : a < b;
}

}  // namespace

// MARK: Creating, loading and writing

OwnerIndex::Cache::Cache(std::optional<std::filesystem::path> persistenceURL, std::vector<std::string> roots,
                         std::vector<std::string> languages, std::shared_ptr<const FileProbe> probe)
    : persistenceURL_(std::move(persistenceURL)), languages_(std::move(languages)),
      probe_(probe ? std::move(probe) : systemFileProbe()), store_(Store::empty(languages_)) {
    // Roots are held without a trailing slash because `isInside` expects the separator right after
    // the root, and because `refresh` compares this list with the stored one text by text.
    for (auto& root : roots) roots_.push_back(withoutTrailingSlash(std::move(root)));
    if (!persistenceURL_) return;
    // Every problem here means only that the next refresh starts from nothing.
    const auto bytes = readFile(*persistenceURL_);
    if (!bytes) return;
    const auto json = parseJSON(bytes.value());
    if (!json) return;
    auto decoded = Store::fromJSON(json.value());
    // The stored records were parsed for one list of languages. Under another list, or the same
    // one in another order, they could hold the wrong names although no file stamp moved, so the
    // whole store is dropped.
    if (!decoded || decoded.value().languages != languages_) return;
    store_ = std::move(decoded.value());
}

std::filesystem::path OwnerIndex::Cache::defaultPersistenceURL() { return cacheDirectory() / "OwnerIndex-v3.json"; }

// Builds the search order, where an earlier folder wins over a later one. With an empty
// `dataHome`, `dataDirs` "/opt/share/:rel:/usr/share" and home "/home/u", the list starts with
// "/home/u/.local/share/applications", "/opt/share/applications" and "/usr/share/applications";
// "rel" is dropped.
std::vector<std::string> OwnerIndex::Cache::applicationRoots(std::string_view dataHome, std::string_view dataDirs,
                                                             std::string_view home) {
    const auto absolute = [](std::string_view path) { return !path.empty() && path.front() == '/'; };
    const std::string homePath = withoutTrailingSlash(std::string(home));
    // A home of "/" becomes an empty prefix, so the paths built from it do not start with two
    // slashes.
    const std::string homePrefix = homePath == "/" ? std::string() : homePath;
    std::vector<std::string> roots;
    const auto add = [&](std::string root) {
        root = withoutTrailingSlash(std::move(root));
        // A repeated folder keeps its first place. An export folder already named in `dataDirs`
        // therefore keeps the precedence given there and is not moved to the end.
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(std::move(root));
    };
    add((absolute(dataHome) ? withoutTrailingSlash(std::string(dataHome)) : homePrefix + "/.local/share") + "/applications");
    std::vector<std::string> dirs;
    std::size_t start = 0;
    // The loop handles the last piece with `end` clamped to the size and then steps past it. For
    // "a:b" the pieces start at 0 and 2, and start 4 ends the loop. An empty text gives one empty
    // piece, which is rejected as not absolute.
    while (start <= dataDirs.size()) {
        const std::size_t end = std::min(dataDirs.find(':', start), dataDirs.size());
        const std::string_view dir = dataDirs.substr(start, end - start);
        // XDG ignores relative entries.
        if (absolute(dir)) dirs.push_back(withoutTrailingSlash(std::string(dir)));
        start = end + 1;
    }
    // The standard pair stands in only when no absolute entry was left, so a list of nothing but
    // relative paths is treated like an unset variable.
    if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
    for (const auto& dir : dirs) add(joinedPath(dir, "applications"));
    // The stores that a desktop session usually adds to XDG_DATA_DIRS, in their own order of precedence.
    add(homePrefix + "/.local/share/flatpak/exports/share/applications");
    add("/var/lib/flatpak/exports/share/applications");
    add("/var/lib/snapd/desktop/applications");
    return roots;
}

std::vector<std::string> OwnerIndex::Cache::defaultRoots() {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        // An unset variable looks the same as an empty one. The views point into the environment,
        // and `applicationRoots` copies what it keeps into its own strings.
        return value == nullptr ? std::string_view() : std::string_view(value);
    };
    return applicationRoots(variable("XDG_DATA_HOME"), variable("XDG_DATA_DIRS"), homeDirectory().string());
}

// No text means either that the store was written or that there is no file to write; callers
// cannot tell the two apart.
std::optional<std::string> OwnerIndex::Cache::persist() {
    if (!persistenceURL_) return std::nullopt;
    if (const auto made = createDirectories(persistenceURL_->parent_path()); !made) {
        return "Owner index cache: " + describe(made.error());
    }
    // Mode 0600 leaves the list of installed applications readable and writable by its user only.
    if (const auto written = writeFileAtomically(*persistenceURL_, dumpJSON(store_.json()), 0600); !written) {
        return "Owner index cache: " + describe(written.error());
    }
    return std::nullopt;
}

// Leaves the cache file alone. With `cached_` gone, the next full search builds the index anew and
// writes the file even if it finds nothing changed.
void OwnerIndex::Cache::reset() {
    store_ = Store::empty(languages_);
    cached_.reset();
}

// MARK: Stamps and currency

OwnerIndex::Cache::Stamp OwnerIndex::Cache::stamp(const std::string& path) const {
    return Stamp::of(probe_->status(path));
}

// A folder's stamp moves when entries are added, removed or renamed, not when a file inside is
// edited; the record stamps catch that.
bool OwnerIndex::Cache::isCurrent(const Directory& directory, const std::string& path) const {
    const FileStatus now = probe_->status(path);
    // A folder that still fails with the same error is current, so an absent XDG folder does not
    // force a new search.
    if (now.error != 0) return directory.stamp == Stamp::of(now);
    // The stamp holds no permissions, so a change of access shows only by trying to open the
    // folder.
    return directory.stamp.isCurrent(now) && probe_->canOpen(path) == directory.readable;
}

bool OwnerIndex::Cache::isCurrent(const Record& record) const {
    for (const auto& [path, stamp] : record.stamps) {
        if (!stamp.isCurrent(probe_->status(path))) return false;
    }
    // A record exists because its file could be read. If the file no longer opens, the record is
    // stale even with an unchanged stamp.
    return probe_->canOpen(record.plistPath);
}

bool OwnerIndex::Cache::isCurrent(const Failure& failure) const {
    for (const auto& [path, stamp] : failure.stamps) {
        if (!stamp.isCurrent(probe_->status(path))) return false;
    }
    // An entry refused for lack of permission can become readable while its stamp stays the same.
    // The set of paths that open then differs from the stored one, and the entry is read again.
    return readablePlists(failure.stamps) == failure.readablePlists;
}

// This check and the two after it call the probe from up to four threads at once, so a `FileProbe`
// must allow concurrent calls.
bool OwnerIndex::Cache::directoriesAreCurrent() const {
    return allCurrent(pairs(store_.directories), [this](const auto& entry) { return isCurrent(entry.second, entry.first); });
}

bool OwnerIndex::Cache::recordsAreCurrent() const {
    return allCurrent(pairs(store_.records), [this](const auto& entry) { return isCurrent(entry.second); });
}

bool OwnerIndex::Cache::failuresAreCurrent() const {
    return allCurrent(pairs(store_.failures), [this](const auto& entry) { return isCurrent(entry.second); });
}

std::set<std::string> OwnerIndex::Cache::readablePlists(const Stamps& stamps) const {
    std::set<std::string> readable;
    for (const auto& [path, stamp] : stamps) {
        // Looks at the error in the given stamp, not at the present status; a path that had no
        // status then is left out without trying to open it.
        if (stamp.error == 0 && probe_->canOpen(path)) readable.insert(path);
    }
    return readable;
}

bool OwnerIndex::Cache::isWithin(std::string_view path, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(), [path](const std::string& folder) {
        return path == folder || isInside(path, folder);
    });
}

bool OwnerIndex::Cache::isInside(std::string_view path, std::string_view root) {
    // The length check comes first and keeps the index in range. For root "/a", "/a/b" passes,
    // while "/ab" fails on the separator and "/a/" on the length.
    return path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/';
}

// MARK: Operations over the store

bool OwnerIndex::Cache::recordChanged(const std::string& path, const std::map<std::string, Record>& records) const {
    const auto stored = store_.records.find(path);
    const auto fresh = records.find(path);
    if (stored == store_.records.end() || fresh == records.end()) {
        // Present on one side only is a change; absent from both is not.
        return (stored == store_.records.end()) != (fresh == records.end());
    }
    // Only the stamps are compared, not what was parsed from the file.
    return stored->second.stamps != fresh->second.stamps;
}

bool OwnerIndex::Cache::failureChanged(const std::string& path, const std::map<std::string, Failure>& failures) const {
    const auto stored = store_.failures.find(path);
    const auto fresh = failures.find(path);
    if (stored == store_.failures.end() || fresh == failures.end()) {
        return (stored == store_.failures.end()) != (fresh == failures.end());
    }
    return stored->second.stamps != fresh->second.stamps;
}

std::pair<std::string, std::string> OwnerIndex::Cache::rootSummary(const std::string& root) const {
    // Counts entries that gave an application; those held as failures are left out.
    const auto count = std::count_if(store_.records.begin(), store_.records.end(),
                                     [&root](const auto& entry) { return isInside(entry.first, root); });
    return {root, std::to_string(count) + " app bundles"};
}

OwnerIndex::App OwnerIndex::Cache::assignOwner(const App& app, const std::map<std::string, Record>& records) {
    App owned = app;
    owned.ownerID.reset();
    // Each hit overwrites the one before, so the outermost wins. With records at "/a/x" and
    // "/a/x/y", an app at "/a/x/y/z" first gets the ID of "/a/x/y" and then that of "/a/x". The
    // app's own path is not looked up, so it cannot own itself that way.
    for (std::string folder = parentFolder(app.path); !folder.empty() && folder != "/"; folder = parentFolder(folder)) {
        if (const auto found = records.find(folder); found != records.end()) owned.ownerID = found->second.app.id;
    }
    return owned;
}

// MARK: The search

std::vector<std::string> OwnerIndex::Cache::contents(const std::string& folder, SearchState& state) {
    // Noted even for a folder that fails, because `refresh` drops stored folders that were not
    // visited, and a remembered error has to survive that.
    state.visited.insert(folder);
    const FileStatus now = probe_->status(folder);
    const Stamp stamp = Stamp::of(now);
    const auto stored = store_.directories.find(folder);
    if (now.error != 0) {
        if (stored == store_.directories.end() || stored->second.stamp != stamp) state.changed = true;
        std::optional<std::string> failure;
        // A folder that does not exist is no problem: most XDG folders are absent on a given machine.
        if (now.error != ENOENT) failure = folder + ": directory errno " + std::to_string(now.error);
        if (failure) state.failures.push_back(*failure);
        // The error is stored with its stamp, so the same error next time counts as current.
        store_.directories.insert_or_assign(folder, Directory{stamp, {}, false, std::move(failure)});
        return {};
    }
    const bool readable = probe_->canOpen(folder);
    // Reuses the listing without reading the folder. Its stored failure is reported again, since
    // each search starts with an empty list of failures.
    if (stored != store_.directories.end() && stored->second.stamp == stamp && stored->second.readable == readable) {
        if (stored->second.failure) state.failures.push_back(*stored->second.failure);
        return stored->second.children;
    }
    // Makes `refresh` write the store even when the new listing leads to no changed record.
    state.changed = true;
    auto names = probe_->list(folder);
    if (!names) {
        std::string failure = folder + ": " + errnoText(names.error());
        state.failures.push_back(failure);
        // If the folder opens but cannot be listed, `readable` stays false against a probe that
        // says true, so the listing is tried again at the next refresh. If it does not open
        // either, the stored failure stands until something changes.
        store_.directories.insert_or_assign(folder, Directory{stamp, {}, false, std::move(failure)});
        return {};
    }
    // A name that is not UTF-8 cannot be a desktop-file ID and would not survive the JSON file.
    std::erase_if(names.value(), [](const std::string& name) { return !isValidUTF8(name); });
    std::sort(names.value().begin(), names.value().end(), byName);
    std::vector<std::string> children;
    children.reserve(names.value().size());
    for (const auto& name : names.value()) children.push_back(joinedPath(folder, name));
    // The stamp was taken before the listing, so a change made in between leaves it outdated and
    // shows at the next check.
    store_.directories.insert_or_assign(folder, Directory{stamp, children, true, std::nullopt});
    return children;
}

void OwnerIndex::Cache::searchRoot(const std::string& root, SearchState& state, std::set<std::string>& ids,
                                   std::vector<Found>& found) {
    struct Frame {
        std::vector<std::string> entries;
        std::size_t next = 0;
    };
    // Cuts the root and its slash from a path: under "/r", "/r/kde/a.desktop" leaves
    // "kde/a.desktop" to make the ID from. The root "/" is itself the slash, hence 1.
    const std::size_t prefix = root == "/" ? 1 : root.size() + 1;
    std::vector<Frame> stack;
    stack.push_back(Frame{contents(root, state)});
    while (!stack.empty()) {
        // This reference must not be used after a `push_back` below, which may move the frames.
        Frame& top = stack.back();
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        // `next` moves on before a subfolder is pushed, so the walk resumes after that folder once
        // its frame is popped. `path` is a copy because `name` views it.
        const std::string path = top.entries[top.next++];
        const std::string_view name = baseName(path);
        // Skips hidden folders as well as hidden files, whatever their ending.
        if (name.starts_with('.')) continue;
        // Decided by name alone: a folder with this ending is taken as an entry and not entered,
        // and reading it later settles what it is.
        if (name.ends_with(".desktop")) {
            std::string id = desktopFileID(std::string_view(path).substr(prefix));
            // The earlier root (and the earlier file) holds the ID; a later one is shadowed, as XDG says.
            if (ids.insert(id).second) found.push_back(Found{path, std::move(id), root});
            continue;
        }
        // Links to folders are not followed: a loop or a far-away tree cannot drag the search along.
        if (probe_->isRealDirectory(path)) stack.push_back(Frame{contents(path, state)});
    }
}

OwnerIndex::Cache::Discovery OwnerIndex::Cache::discoverBundles(SearchState& state) {
    Discovery discovery;
    // Shared by all the roots, which is what lets an entry in an earlier root shadow the same ID
    // in a later one.
    std::set<std::string> ids;
    for (const auto& root : roots_) {
        searchRoot(root, state, ids, discovery.found);
        // Counts before any file is read, so hidden entries and those that will fail are included.
        const auto count = std::count_if(discovery.found.begin(), discovery.found.end(),
                                         [&root](const Found& entry) { return isInside(entry.path, root); });
        discovery.summaries.insert_or_assign(root, std::to_string(count) + " app bundles");
    }
    return discovery;
}

// MARK: Reading one entry

OwnerIndex::Cache::BundleOutcome OwnerIndex::Cache::readBundle(const Found& entry) const {
    // Runs on several threads at once, so it fills only its own outcome and leaves the store to
    // `refresh`.
    BundleOutcome outcome;
    outcome.path = entry.path;
    // Stamped before reading: a change while the file is read then shows at the next refresh.
    outcome.stamps.emplace(entry.path, stamp(entry.path));
    const auto bytes = probe_->read(entry.path, maxEntryBytes);
    if (!bytes) {
        outcome.errors.push_back(entry.path + ": " + errnoText(bytes.error()));
        return outcome;
    }
    const auto parsed = DesktopEntry::parse(bytes.value(), languages_);
    if (!parsed) {
        outcome.errors.push_back(entry.path + ": " + parsed.error());
        return outcome;
    }
    // Hidden entries and links or folders of the menu are no applications; they are remembered as
    // failures without a text, so they are neither read again nor reported at every refresh.
    if (!parsed.value().isApplication()) return outcome;
    if (parsed.value().name.empty()) {
        outcome.errors.push_back(entry.path + ": missing Name");
        return outcome;
    }
    const SignatureAnswer signed_ = signature(entry.path, outcome.stamps);
    Record record{entry.path, outcome.stamps, parsed.value().application(entry.id, entry.path, entry.root), {}};
    // Replaces whatever groups the parsed entry brought with those of the signature step.
    record.app.groups = signed_.groups;
    if (signed_.failure) record.failures.push_back(*signed_.failure);
    outcome.signatureCount = signed_.computedCount;
    outcome.signatureMS = signed_.milliseconds;
    outcome.record = std::move(record);
    return outcome;
}

OwnerIndex::Cache::SignatureAnswer OwnerIndex::Cache::signature(const std::string&, const Stamps& stamps) const {
    return SignatureAnswer{stamps, {}, std::nullopt, 0, 0};
}

// MARK: Refresh

OwnerIndex::Cache::Result OwnerIndex::Cache::refresh() {
    const auto start = Clock::now();
    std::map<std::string, double> timings;
    // The time is noted even when the check says no. As the conditions below stop at the first
    // refusal, `timings` names just the checks that ran.
    const auto timed = [&timings](const char* key, const auto& check) {
        const auto begin = Clock::now();
        const bool answer = check();
        timings[key] = millisecondsSince(begin);
        return answer;
    };

    // The cheap comparisons come first; the probe is not asked at all when the roots differ or no
    // index is stored.
    if (store_.roots == roots_ && store_.index &&
        timed("directories", [this] { return directoriesAreCurrent(); }) &&
        timed("bundles", [this] { return recordsAreCurrent(); }) &&
        timed("failures", [this] { return failuresAreCurrent(); })) {
        const auto begin = Clock::now();
        Result result;
        // No file is read on this path, so earlier problems are gathered again from the three
        // tables and do not vanish from the report.
        for (const auto& [path, record] : store_.records) {
            result.failures.insert(result.failures.end(), record.failures.begin(), record.failures.end());
        }
        for (const auto& [path, failure] : store_.failures) {
            result.failures.insert(result.failures.end(), failure.errors.begin(), failure.errors.end());
        }
        for (const auto& [path, directory] : store_.directories) {
            if (directory.failure) result.failures.push_back(*directory.failure);
        }
        for (const auto& root : roots_) result.directories.insert_or_assign(root, rootSummary(root).second);
        timings["diagnostics"] = millisecondsSince(begin);
        std::sort(result.failures.begin(), result.failures.end());
        result.index = *store_.index;
        result.reused = true;
        result.discoveryMS = millisecondsSince(start);
        result.validationMS = std::move(timings);
        // Also lets a later full search keep this index if the records turn out unchanged.
        cached_ = result;
        return result;
    }

    // From here single parts are still reused: unchanged folders through `contents`, unchanged
    // entries through the sorting below.
    SearchState state;
    Discovery discovery = discoverBundles(state);
    const double discoveryMS = millisecondsSince(start);
    const auto buildStart = Clock::now();
    std::vector<std::string> failures = std::move(state.failures);

    std::map<std::string, Record> records;
    std::map<std::string, Failure> failed;
    std::vector<Found> pending;
    std::sort(discovery.found.begin(), discovery.found.end(),
              [](const Found& a, const Found& b) { return a.path < b.path; });
    for (const Found& entry : discovery.found) {
        // A record made under another root layout may carry another ID for the same file.
        if (const auto record = store_.records.find(entry.path);
            record != store_.records.end() && record->second.app.id == entry.id && isCurrent(record->second)) {
            records.emplace(entry.path, record->second);
        } else if (const auto failure = store_.failures.find(entry.path);
                   failure != store_.failures.end() && isCurrent(failure->second)) {
            // Failures carry no ID, so a matching path and current stamps are enough to keep one.
            failed.emplace(entry.path, failure->second);
            failures.insert(failures.end(), failure->second.errors.begin(), failure->second.errors.end());
        } else {
            pending.push_back(entry);
        }
    }

    // Each worker fills only its own positions, so the outcomes need no lock and keep the entries' order.
    std::vector<BundleOutcome> outcomes(pending.size());
    forEachWorker(pending.size(), [&](std::size_t w) {
        for (std::size_t i = w; i < pending.size(); i += workerLimit) outcomes[i] = readBundle(pending[i]);
    });

    int signatureCount = 0;
    double signatureMS = 0;
    for (auto& outcome : outcomes) {
        failures.insert(failures.end(), outcome.errors.begin(), outcome.errors.end());
        signatureCount += outcome.signatureCount;
        signatureMS += outcome.signatureMS;
        if (outcome.record) {
            records.insert_or_assign(outcome.path, std::move(*outcome.record));
        } else {
            records.erase(outcome.path);
            // Must be worked out before the next statement moves the stamps away.
            std::set<std::string> readable = readablePlists(outcome.stamps);
            failed.insert_or_assign(outcome.path, Failure{std::move(outcome.stamps), std::move(readable), std::move(outcome.errors)});
        }
    }
    // Covers kept and newly read records in one pass; the errors of failed entries were already
    // added above, so neither kind is reported twice.
    for (const auto& [path, record] : records) failures.insert(failures.end(), record.failures.begin(), record.failures.end());

    // Must run before the new tables move into the store, since it compares with the old ones.
    // Equal sizes plus a match for each new path prove the sets equal: with {a, b} stored and {a,
    // c} found, the sizes agree but c is missing from the store and counts as a change.
    bool recordsChanged = records.size() != store_.records.size();
    for (auto it = records.begin(); !recordsChanged && it != records.end(); ++it) recordsChanged = recordChanged(it->first, records);
    bool failuresChanged = failed.size() != store_.failures.size();
    for (auto it = failed.begin(); !failuresChanged && it != failed.end(); ++it) failuresChanged = failureChanged(it->first, failed);

    store_.failures = std::move(failed);
    store_.records = std::move(records);
    std::vector<std::string> recordPaths;
    recordPaths.reserve(store_.records.size());
    for (const auto& [path, record] : store_.records) recordPaths.push_back(path);
    std::erase_if(store_.signatures, [&](const auto& entry) { return !isWithin(entry.first, recordPaths); });
    // A deleted folder left in the table could never match its old stamp again and would force a
    // full search at each refresh.
    std::erase_if(store_.directories, [&](const auto& entry) { return !state.visited.contains(entry.first); });

    OwnerIndex index;
    // Records compare by stamp alone, and a loaded index may have been built under other roots. It
    // is therefore kept only if this object already has a result, whose roots are the same.
    if (!recordsChanged && cached_) {
        index = cached_->index;
    } else {
        std::vector<App> apps;
        apps.reserve(store_.records.size());
        for (const auto& [path, record] : store_.records) apps.push_back(assignOwner(record.app, store_.records));
        // An app's path may be its install folder, so the order of the record keys is not enough.
        // The order matters because the first application with an identifier is the one kept in
        // `apps`.
        std::stable_sort(apps.begin(), apps.end(), [](const App& a, const App& b) { return a.path < b.path; });
        index = OwnerIndex(apps);
    }
    // Index and roots are set before `persist`, so the file holds what the quick path needs at the
    // next start.
    store_.index = index;
    store_.roots = roots_;

    // A changed failure or folder is written too, though it does not cause the index to be
    // rebuilt.
    if (recordsChanged || failuresChanged || state.changed || !cached_) {
        if (auto failure = persist()) failures.push_back(std::move(*failure));
    }

    Result result;
    result.index = std::move(index);
    // True also after a full search that read no entry and left the records alone, for instance
    // when only an unrelated file appeared in a folder.
    result.reused = !recordsChanged && pending.empty();
    result.discoveryMS = discoveryMS;
    result.buildMS = millisecondsSince(buildStart);
    result.signatureMS = signatureMS;
    result.signatureCount = signatureCount;
    // Sorted only now, so that a failure to write the cache file is part of the list.
    std::sort(failures.begin(), failures.end());
    result.failures = std::move(failures);
    result.directories = std::move(discovery.summaries);
    result.validationMS = std::move(timings);
    cached_ = result;
    return result;
}

}  // namespace sablemere
