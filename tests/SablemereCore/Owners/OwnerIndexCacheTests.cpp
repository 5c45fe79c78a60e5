/*
 * Checks that the owner index cache reads desktop entries once and afterwards answers from stored
 * file stamps. Most tests copy a fixture tree to a temporary folder, refresh a cache over it,
 * change one thing and refresh again. A probe that wraps the real file system counts listings and
 * reads, which shows how much work each refresh did. A second cache object over the same file
 * takes the part of a new process. The tests at the end cover the path and owner helpers, the
 * order of the roots, the JSON form of the store, and entries that are no regular files.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <fcntl.h>

#include <nlohmann/json.hpp>

#include "SablemereCore/Owners/OwnerIndexCache.hpp"
#include "SablemereCore/Platform/AtomicFile.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "Support/FileText.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace sablemere;
using sablemere::testing::TemporaryFolder;
using sablemere::testing::writeText;
namespace fs = std::filesystem;
using Cache = OwnerIndex::Cache;

namespace {

// The real file system, with paths refused as a permission would refuse them (the tests run as root)
// and a count of what a refresh read.
class TestProbe final : public FileProbe {
public:
    // By default a denied path still gives its real status, as a file without read permission
    // does: it can be examined but not opened. Only with deniedStatus set does the status fail
    // too.
    FileStatus status(const std::string& path) const override {
        statuses++;
        if (isDenied(path) && deniedStatus) return FileStatus{EACCES};
        return real_->status(path);
    }
    bool isRealDirectory(const std::string& path) const override { return real_->isRealDirectory(path); }
    // Not counted, so a refresh may test whether entries open and still show zero reads.
    bool canOpen(const std::string& path) const override { return !isDenied(path) && real_->canOpen(path); }
    Expected<std::vector<std::string>, int> list(const std::string& path) const override {
        lists++;
        if (isDenied(path)) return Unexpected{EACCES};
        return real_->list(path);
    }
    // Counted before the denial is checked, so a refused read counts as well.
    Expected<std::string, int> read(const std::string& path, std::size_t maxBytes) const override {
        reads++;
        if (isDenied(path)) return Unexpected{EACCES};
        return real_->read(path, maxBytes);
    }

    void deny(const std::string& path) {
        std::lock_guard lock(mutex_);
        denied_.insert(path);
    }
    void allow(const std::string& path) {
        std::lock_guard lock(mutex_);
        denied_.erase(path);
    }
    void resetCounts() { statuses = lists = reads = 0; }

    // The probe's methods are const, so the counters must be mutable; they are atomic because a
    // refresh can run on another thread.
    mutable std::atomic<int> statuses{0};
    mutable std::atomic<int> lists{0};
    mutable std::atomic<int> reads{0};
    bool deniedStatus = false;

private:
    bool isDenied(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return denied_.contains(path);
    }

    std::shared_ptr<const FileProbe> real_ = systemFileProbe();
    // Guards denied_, which deny and allow change and isDenied looks up.
    mutable std::mutex mutex_;
    std::set<std::string> denied_;
};

// Moves the file's modification time by a nanosecond, contents unchanged.
void nudge(const fs::path& path) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    timespec times[2] = {info.st_atim, info.st_mtim};
    // The seconds stay as they are. At 999999999 the value wraps to 0, which moves the time back
    // by almost a second but still makes it different, and that is all a stamp comparison needs.
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Gives each test its own copy of the fixture tree, so that tests may edit, delete and link
// entries freely.
class OwnerIndexCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(fs::path(FERROWIND_TEST_DATA) / "Owners" / "xdg", base, fs::copy_options::recursive);
        userApps = (base / "home/.local/share/applications").string();
        systemApps = (base / "usr/share/applications").string();
        flatpakApps = (base / "var/lib/flatpak/exports/share/applications").string();
        snapApps = (base / "var/lib/snapd/desktop/applications").string();
        // A root without entries: it is expected to add a summary of zero and no failure.
        missingApps = (base / "usr/local/share/applications").string();
        // The folder of this file does not exist yet, so the first write has to create it.
        cacheFile = base / "cache/Ferrowind/OwnerIndex-v3.json";
        probe->deny(systemApps + "/unreadable.desktop");
    }

    // In order of precedence: an entry under an earlier root shadows one with the same ID under a
    // later root.
    std::vector<std::string> roots() const { return {userApps, missingApps, systemApps, flatpakApps, snapApps}; }
    // Each call gives a new cache with nothing in memory except what it loads from the shared
    // file.
    std::unique_ptr<Cache> makeCache(std::vector<std::string> languages = {"de_DE"}) const {
        return std::make_unique<Cache>(cacheFile, roots(), std::move(languages), probe);
    }
    static std::set<std::string> ids(const OwnerIndex& index) {
        std::set<std::string> result;
        for (const auto& [id, app] : index.apps()) result.insert(id);
        return result;
    }
    // Throws when the file does not exist, so it is called only after a refresh that wrote it.
    fs::file_time_type cacheTime() const { return fs::last_write_time(cacheFile); }

    const TemporaryFolder folder{"ferrowind-owners"};
    // Initialised from folder, so it must be declared after it.
    const fs::path base = folder.path();
    std::string userApps, systemApps, flatpakApps, snapApps, missingApps;
    fs::path cacheFile;
    std::shared_ptr<TestProbe> probe = std::make_shared<TestProbe>();
    // The seven applications the untouched tree yields. "kde4-dolphin" comes from
    // kde4/dolphin.desktop, and the hidden or failing entries are left out.
    const std::set<std::string> fixtureIDs{"org.example.Notes", "firefox-esr", "google-chrome", "envapp",
                                           "kde4-dolphin", "org.mozilla.firefox", "spotify_spotify"};
};

}  // namespace

TEST_F(OwnerIndexCacheTest, FirstRefreshReadsEveryEntryAndWritesTheFile) {
    auto cache = makeCache();
    const auto result = cache->refresh();
    EXPECT_EQ(ids(result.index), fixtureIDs);
    EXPECT_FALSE(result.reused);
    // Validation times are recorded per check of stored state; with nothing stored, no check runs.
    EXPECT_TRUE(result.validationMS.empty());
    EXPECT_EQ(result.signatureCount, 0);
    // Every entry found is read once; the shadowed system copies of the user's entries are not.
    EXPECT_EQ(probe->reads.load(), 12);

    const auto& apps = result.index.apps();
    EXPECT_EQ(apps.at("org.example.Notes").name, "My Notes");
    EXPECT_EQ(apps.at("org.example.Notes").path, userApps + "/org.example.Notes.desktop");
    EXPECT_EQ(apps.at("firefox-esr").name, "Firefox ESR Webbrowser");
    EXPECT_EQ(apps.at("firefox-esr").aliases,
              (std::vector<std::string>{"Firefox ESR", "Firefox ESR Webbrowser", "Firefox-esr", "firefox-esr"}));
    EXPECT_EQ(apps.at("envapp").name, "Umgebungs-App");
    EXPECT_EQ(apps.at("envapp").executables, std::vector<std::string>{"env app"});
    EXPECT_EQ(apps.at("google-chrome").path, "/opt/google");
    EXPECT_EQ(apps.at("org.mozilla.firefox").path, (base / "var/lib/flatpak/app/org.mozilla.firefox").string());
    EXPECT_EQ(apps.at("org.mozilla.firefox").executables, std::vector<std::string>{"firefox"});
    EXPECT_EQ(apps.at("spotify_spotify").path, "/snap/spotify");
    // The executables map leads from a program name to the IDs of the applications that use it.
    EXPECT_EQ(result.index.executables().at("dolphin"), std::set<std::string>{"kde4-dolphin"});

    EXPECT_EQ(result.failures.size(), 3u);
    // The checks by index below depend on this order, so the test stops here if it does not hold.
    ASSERT_TRUE(std::is_sorted(result.failures.begin(), result.failures.end()));
    EXPECT_TRUE(result.failures[0].starts_with(systemApps + "/broken.desktop: "));
    EXPECT_EQ(result.failures[1], systemApps + "/noname.desktop: missing Name");
    EXPECT_EQ(result.failures[2], systemApps + "/unreadable.desktop: Permission denied");

    // Counts entries found, including those that give no application: the hidden tool is one of
    // the user's two.
    EXPECT_EQ(result.directories.at(userApps), "2 app bundles");
    EXPECT_EQ(result.directories.at(systemApps), "8 app bundles");
    EXPECT_EQ(result.directories.at(missingApps), "0 app bundles");
    EXPECT_EQ(result.directories.at(snapApps), "1 app bundles");

    ASSERT_TRUE(fs::exists(cacheFile));
    const auto stored = readFile(cacheFile);
    ASSERT_TRUE(stored.hasValue());
    const auto json = nlohmann::json::parse(stored.value());
    for (const char* key : {"records", "directories", "failures", "signatures", "languages", "roots", "index"}) {
        EXPECT_TRUE(json.contains(key)) << key;
    }
    EXPECT_EQ(json["languages"], nlohmann::json::array({"de_DE"}));
    // The 7 records and the 5 remembered failures together make up the 12 entries that were read.
    // Of the 5, three have an error text and are reported.
    EXPECT_EQ(json["records"].size(), 7u);
    // Hidden entries and links are remembered without a text, so they are neither read nor reported again.
    EXPECT_EQ(json["failures"].size(), 5u);
    EXPECT_TRUE(json["failures"][userApps + "/hidden-tool.desktop"]["errors"].empty());
    // Lists which of the entry's files could be opened at the time. The unreadable entry has none,
    // while the broken one opened and failed in parsing, and a later refresh can tell when this
    // changes.
    EXPECT_EQ(json["failures"][systemApps + "/unreadable.desktop"]["readablePlists"], nlohmann::json::array());
    EXPECT_EQ(json["failures"][systemApps + "/broken.desktop"]["readablePlists"],
              nlohmann::json::array({systemApps + "/broken.desktop"}));
}

TEST_F(OwnerIndexCacheTest, SecondRefreshAnswersFromTheStampsAlone) {
    auto cache = makeCache();
    const auto first = cache->refresh();
    const auto written = cacheTime();
    probe->resetCounts();

    const auto second = cache->refresh();
    EXPECT_TRUE(second.reused);
    // Equal in content, not just flagged as reused.
    EXPECT_EQ(second.index, first.index);
    EXPECT_EQ(second.failures, first.failures);
    // From the stored state the summaries count the recorded applications, not every entry found.
    EXPECT_EQ(second.directories.at(systemApps), "4 app bundles");
    // The hidden tool is stored among the failures and not among the records, so one of the user's
    // two entries remains.
    EXPECT_EQ(second.directories.at(userApps), "1 app bundles");
    EXPECT_EQ(second.buildMS, 0);
    // All four checks have a time, which shows that the fast path ran to its end.
    std::set<std::string> keys;
    for (const auto& [key, ms] : second.validationMS) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"directories", "bundles", "failures", "diagnostics"}));
    EXPECT_EQ(probe->reads.load(), 0);
    EXPECT_EQ(probe->lists.load(), 0);
    // The unchanged file time shows that a refresh with nothing new does not write.
    EXPECT_EQ(cacheTime(), written);

    // A new process loads the file and answers just as quickly.
    probe->resetCounts();
    // Nothing is shared with the first cache except the file and the probe, so the zero counts
    // below show that the file alone is enough.
    auto reloaded = makeCache();
    const auto third = reloaded->refresh();
    EXPECT_TRUE(third.reused);
    EXPECT_EQ(third.index, first.index);
    EXPECT_EQ(probe->reads.load(), 0);
    EXPECT_EQ(probe->lists.load(), 0);
}

TEST_F(OwnerIndexCacheTest, TouchingOneEntryReReadsOnlyIt) {
    auto cache = makeCache();
    cache->refresh();
    probe->resetCounts();
    writeText(systemApps + "/kde4/dolphin.desktop", "[Desktop Entry]\nType=Application\nName=Dolphin\nExec=dolphin5\n");
    nudge(systemApps + "/kde4/dolphin.desktop");

    const auto result = cache->refresh();
    EXPECT_EQ(probe->reads.load(), 1);
    EXPECT_FALSE(result.reused);
    // The check of the records found the change and ended the fast path, so the later diagnostics
    // step has no time.
    EXPECT_EQ(result.validationMS.count("bundles"), 1u);
    EXPECT_EQ(result.validationMS.count("diagnostics"), 0u);
    EXPECT_EQ(result.index.apps().at("kde4-dolphin").executables, std::vector<std::string>{"dolphin5"});
    // The old program name must vanish from the lookup as well, or "dolphin" would still lead to
    // an application that no longer uses it.
    EXPECT_FALSE(result.index.executables().contains("dolphin"));

    // Written, so a new process sees the change without reading anything.
    probe->resetCounts();
    const auto reloaded = makeCache()->refresh();
    EXPECT_TRUE(reloaded.reused);
    EXPECT_EQ(reloaded.index, result.index);
    EXPECT_EQ(probe->reads.load(), 0);
}

TEST_F(OwnerIndexCacheTest, NanosecondChangeOfAFolderListsItAgainButReadsNothing) {
    auto cache = makeCache();
    const auto first = cache->refresh();
    probe->resetCounts();
    nudge(systemApps);
    const auto result = cache->refresh();
    EXPECT_EQ(result.validationMS.size(), 1u);  // the folder check ended the fast path
    EXPECT_EQ(probe->reads.load(), 0);
    EXPECT_GE(probe->lists.load(), 1);
    // The flag speaks of the applications, not of the fast path: the folder was listed again, but
    // it held the same entries with the same stamps.
    EXPECT_TRUE(result.reused);
    EXPECT_EQ(result.index, first.index);

    // A first refresh in a new process after such a change rebuilds the index and writes the file.
    nudge(systemApps);
    auto fresh = makeCache();
    // Taken after the nudge and before the refresh, so that a different time afterwards can only
    // come from the refresh writing the file.
    const auto before = cacheTime();
    const auto rebuilt = fresh->refresh();
    EXPECT_TRUE(rebuilt.reused);
    EXPECT_EQ(rebuilt.index, first.index);
    EXPECT_NE(cacheTime(), before);
}

TEST_F(OwnerIndexCacheTest, AddingAndDeletingEntries) {
    auto cache = makeCache();
    cache->refresh();
    probe->resetCounts();
    // Creating a file changes the folder's modification time, so the folder check notices it
    // before any record is looked at. The new entry has no Exec and still counts as an
    // application.
    writeText(systemApps + "/org.example.New.desktop", "[Desktop Entry]\nType=Application\nName=New\n");
    auto result = cache->refresh();
    EXPECT_EQ(result.validationMS.size(), 1u);
    EXPECT_EQ(probe->reads.load(), 1);
    EXPECT_TRUE(result.index.apps().contains("org.example.New"));
    EXPECT_FALSE(result.reused);

    probe->resetCounts();
    fs::remove(systemApps + "/firefox-esr.desktop");
    result = cache->refresh();
    // A deletion needs no reading, yet the result below is not marked as reused because an
    // application is gone.
    EXPECT_EQ(probe->reads.load(), 0);
    EXPECT_FALSE(result.index.apps().contains("firefox-esr"));
    // The lookup by name must lose the application's aliases too, not just its ID.
    EXPECT_FALSE(result.index.names().contains("Firefox-esr"));
    EXPECT_FALSE(cache->store().records.contains(systemApps + "/firefox-esr.desktop"));
    EXPECT_FALSE(result.reused);

    // Removing the user's hidden entry uncovers the system's.
    fs::remove(userApps + "/hidden-tool.desktop");
    result = cache->refresh();
    // While it existed, the user's hidden entry kept the system's entry with the same ID out of
    // the index altogether.
    EXPECT_EQ(result.index.apps().at("hidden-tool").path, systemApps + "/hidden-tool.desktop");
}

TEST_F(OwnerIndexCacheTest, ChangedLanguagesOrDamagedFileRebuildSilently) {
    makeCache()->refresh();
    probe->resetCounts();
    auto french = makeCache({"fr_FR"});
    // Even before a refresh nothing from the German file is kept, since stored names depend on the
    // languages they were chosen for.
    EXPECT_TRUE(french->store().records.empty());
    const auto result = french->refresh();
    // All 12 entries are read again although none of them changed on disk.
    EXPECT_EQ(probe->reads.load(), 12);
    EXPECT_EQ(result.index.apps().at("firefox-esr").name, "Navigateur Firefox ESR");
    EXPECT_EQ(result.failures.size(), 3u);

    // Three kinds of damage: text cut off in the middle, valid JSON that is no object, and an
    // object without "records". The last one names the right language, so it cannot be turned down
    // merely for a language change.
    for (const std::string& damaged : {std::string("{\"records\": {"), std::string("[]"),
                                      std::string("{\"directories\":{},\"failures\":{},\"signatures\":{},"
                                                  "\"languages\":[\"fr_FR\"],\"roots\":[]}")}) {
        writeText(cacheFile, damaged);
        probe->resetCounts();
        auto cache = makeCache({"fr_FR"});
        EXPECT_TRUE(cache->store().records.empty());
        const auto rebuilt = cache->refresh();
        EXPECT_EQ(probe->reads.load(), 12);
        // Still the three failures of the entries themselves: the damaged file adds no message of
        // its own.
        EXPECT_EQ(rebuilt.failures.size(), 3u) << damaged;
        EXPECT_EQ(rebuilt.index, result.index);
    }
}

TEST_F(OwnerIndexCacheTest, UnreadableEntryStaysFailedUntilItOpens) {
    auto cache = makeCache();
    cache->refresh();
    probe->resetCounts();
    auto again = cache->refresh();
    EXPECT_TRUE(again.reused);
    // Failures are sorted by path, and among those here "unreadable.desktop" comes last.
    EXPECT_EQ(again.failures.back(), systemApps + "/unreadable.desktop: Permission denied");

    // This changes no stamp, only whether the file opens. A check of stamps alone would keep the
    // old failure for good.
    probe->allow(systemApps + "/unreadable.desktop");
    probe->resetCounts();
    const auto repaired = cache->refresh();
    EXPECT_EQ(repaired.validationMS.count("failures"), 1u);
    EXPECT_EQ(probe->reads.load(), 1);
    EXPECT_TRUE(repaired.index.apps().contains("unreadable"));
    // One of the three failures is solved; the broken and the nameless entry remain.
    EXPECT_EQ(repaired.failures.size(), 2u);
}

TEST_F(OwnerIndexCacheTest, FolderFailures) {
    // Only listing the folder is refused at first; its status can still be read, so the failure
    // comes from the listing step.
    probe->deny(systemApps + "/kde4");
    auto cache = makeCache();
    auto result = cache->refresh();
    EXPECT_FALSE(result.index.apps().contains("kde4-dolphin"));
    EXPECT_NE(std::find(result.failures.begin(), result.failures.end(), systemApps + "/kde4: Permission denied"),
              result.failures.end());
    // Reported again from the stored listing while nothing changes.
    result = cache->refresh();
    EXPECT_TRUE(result.reused);
    EXPECT_NE(std::find(result.failures.begin(), result.failures.end(), systemApps + "/kde4: Permission denied"),
              result.failures.end());

    // Now the status fails as well. That changes the folder's stamp, so the stored listing is
    // outdated and the message names the errno from the status instead of the refused listing.
    probe->deniedStatus = true;
    result = cache->refresh();
    EXPECT_NE(std::find(result.failures.begin(), result.failures.end(),
                        systemApps + "/kde4: directory errno " + std::to_string(EACCES)),
              result.failures.end());
}

TEST_F(OwnerIndexCacheTest, ListingThroughTheStore) {
    auto cache = makeCache();
    Cache::SearchState state;
    // The search state gathers what a listing run met: whether something differed from the store,
    // which folders were visited and what failed.
    const auto children = cache->contents(systemApps, state);
    EXPECT_TRUE(state.changed);
    EXPECT_TRUE(std::is_sorted(children.begin(), children.end()));
    // Names with a leading dot are part of the listing, and the dot sorts before letters.
    EXPECT_EQ(children.front(), systemApps + "/.cache");
    EXPECT_TRUE(state.visited.contains(systemApps));

    Cache::SearchState again;
    probe->resetCounts();
    // The same children come from the store this time, so nothing is listed and the new state
    // stays unchanged.
    EXPECT_EQ(cache->contents(systemApps, again), children);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(probe->lists.load(), 0);

    // A folder that vanished: no text, the flag set once, then current.
    const std::string gone = (base / "gone").string();
    fs::create_directory(gone);
    // Stores a listing while the folder still exists, so that its removal counts as a change
    // below.
    cache->contents(gone, again);
    fs::remove(gone);
    Cache::SearchState vanished;
    EXPECT_TRUE(cache->contents(gone, vanished).empty());
    EXPECT_TRUE(vanished.changed);
    EXPECT_TRUE(vanished.failures.empty());
    // For a path that cannot be examined the stamp holds zeros and the errno, so "not there" is a
    // state that can be stored and compared.
    EXPECT_EQ(cache->store().directories.at(gone).stamp, (Cache::Stamp{0, 0, 0, 0, ENOENT}));
    // A folder that is still gone matches its stored stamp and is not reported as changed on every
    // refresh.
    EXPECT_TRUE(cache->isCurrent(cache->store().directories.at(gone), gone));
    Cache::SearchState stillGone;
    cache->contents(gone, stillGone);
    EXPECT_FALSE(stillGone.changed);
}

TEST_F(OwnerIndexCacheTest, LinkedEntriesAreReadButLinkedFoldersNotFollowed) {
    // Flatpak exports its entries as links into the installed application.
    const fs::path target = base / "var/lib/flatpak/app/org.gimp.GIMP/current/active/export/share/applications";
    writeText(target / "org.gimp.GIMP.desktop", "[Desktop Entry]\nType=Application\nName=GIMP\nX-Flatpak=org.gimp.GIMP\n");
    // A link to a file, which must be read like an ordinary entry.
    fs::create_symlink(target / "org.gimp.GIMP.desktop", fs::path(flatpakApps) / "org.gimp.GIMP.desktop");
    writeText(base / "elsewhere/far.desktop", "[Desktop Entry]\nType=Application\nName=Far\n");
    fs::create_directory_symlink(base / "elsewhere", fs::path(systemApps) / "linked");
    // Points back to the folder that contains it, so following it would lead through the same
    // entries again and again.
    fs::create_directory_symlink(fs::path(systemApps), fs::path(systemApps) / "loop");

    const auto result = makeCache()->refresh();
    // The installation path is derived from the flatpak root, not from the long path the link
    // leads to.
    EXPECT_EQ(result.index.apps().at("org.gimp.GIMP").path, (base / "var/lib/flatpak/app/org.gimp.GIMP").string());
    EXPECT_FALSE(result.index.apps().contains("linked-far"));
    // Seven fixture applications plus GIMP make eight; a followed link would add more.
    EXPECT_EQ(ids(result.index).size(), fixtureIDs.size() + 1);
}

TEST_F(OwnerIndexCacheTest, StampsOfMissingFilesStayCurrent) {
    auto cache = makeCache();
    const std::string missing = (base / "no/such/file").string();
    const Cache::Stamps gone{{missing, Cache::Stamp{0, 0, 0, 0, ENOENT}}};
    EXPECT_TRUE(cache->isCurrent(Cache::Failure{gone, {}, {"x"}}));
    // The stamps differ only in the errno: the store says EACCES, the disk now says ENOENT, and
    // that alone makes the failure outdated.
    EXPECT_FALSE(cache->isCurrent(Cache::Failure{{{missing, Cache::Stamp{0, 0, 0, 0, EACCES}}}, {}, {"x"}}));
    // A record that depends on a missing file stays current while its own entry opens.
    const std::string entry = systemApps + "/firefox-esr.desktop";
    Cache::Stamps stamps = gone;
    // Uses the cache's own stamp of the existing entry, so that it matches the disk exactly.
    stamps.emplace(entry, cache->stamp(entry));
    EXPECT_TRUE(cache->isCurrent(Cache::Record{entry, stamps, OwnerIndex::App{}, {}}));
    // The stamps still match after this, as deniedStatus is off. The record becomes outdated only
    // because its entry no longer opens.
    probe->deny(entry);
    EXPECT_FALSE(cache->isCurrent(Cache::Record{entry, stamps, OwnerIndex::App{}, {}}));
}

TEST_F(OwnerIndexCacheTest, UnwritableCacheFolderIsReportedAndTriedAtTheNextWrite) {
    // A regular file in the place of a folder makes the write fail even for root, whom permission
    // bits would not stop.
    writeText(base / "blocker", "a file where the cache folder should be");
    Cache cache(base / "blocker" / "OwnerIndex-v3.json", roots(), {"de_DE"}, probe);
    const auto result = cache.refresh();
    // The three entry failures plus one for the cache file. The failed write does not affect the
    // index, which is complete below.
    ASSERT_EQ(result.failures.size(), 4u);
    EXPECT_TRUE(result.failures.back().starts_with("Owner index cache: ")) << result.failures.back();
    EXPECT_TRUE(result.failures.front().starts_with("/"));
    EXPECT_EQ(ids(result.index), fixtureIDs);

    // The next refresh that has something to write tries again.
    fs::remove(base / "blocker");
    // The state in memory is current, so there is nothing to write: the message is gone, but the
    // file is not created yet.
    EXPECT_EQ(cache.refresh().failures.size(), 3u);
    EXPECT_FALSE(fs::exists(base / "blocker" / "OwnerIndex-v3.json"));
    // A changed stamp has to be stored, which gives the next refresh a reason to write.
    nudge(systemApps + "/envapp.desktop");
    EXPECT_EQ(cache.refresh().failures.size(), 3u);
    EXPECT_TRUE(fs::exists(base / "blocker" / "OwnerIndex-v3.json"));
}

TEST_F(OwnerIndexCacheTest, WithoutAPersistencePathNothingIsWritten) {
    Cache cache(std::nullopt, roots(), {"de_DE"}, probe);
    const auto result = cache.refresh();
    EXPECT_EQ(ids(result.index), fixtureIDs);
    EXPECT_EQ(result.failures.size(), 3u);
    // Not even the folder for the cache file may be created.
    EXPECT_FALSE(fs::exists(cacheFile.parent_path()));
}

TEST_F(OwnerIndexCacheTest, RootsChangeSkipsTheFastPath) {
    makeCache()->refresh();
    probe->resetCounts();
    // Uses the same file and languages, so that the roots are the only difference.
    Cache fewer(cacheFile, {systemApps}, {"de_DE"}, probe);
    const auto result = fewer.refresh();
    // With other roots the stored answer cannot be right as a whole, so none of its checks run.
    // Single records are still used, which is why so few reads follow.
    EXPECT_TRUE(result.validationMS.empty());
    // The system copies of the user's entries are no longer shadowed and are read now.
    EXPECT_EQ(probe->reads.load(), 2);
    EXPECT_EQ(result.index.apps().at("org.example.Notes").name, "Notes");
    // Summaries are given for the current roots only, not for those of the stored state.
    EXPECT_EQ(result.directories.size(), 1u);
}

TEST_F(OwnerIndexCacheTest, DuplicateRootsGiveOneSummary) {
    // The same folder with and without a trailing slash must count as one root, or its entries
    // would be gone through twice.
    Cache twice(std::nullopt, {snapApps, snapApps + "/"}, {}, probe);
    const auto result = twice.refresh();
    EXPECT_EQ(result.directories.size(), 1u);
    EXPECT_EQ(result.directories.at(snapApps), "1 app bundles");
}

TEST(OwnerIndexCacheOperations, ContainmentAndOwners) {
    // A shared beginning is not enough: the match must end at a slash, so "/Applications2" is not
    // inside "/Applications".
    EXPECT_FALSE(Cache::isInside("/Applications2/X.app", "/Applications"));
    EXPECT_TRUE(Cache::isInside("/Applications/X.app", "/Applications"));
    EXPECT_FALSE(Cache::isInside("/Applications", "/Applications"));
    // Unlike isInside, isWithin also accepts the path itself.
    EXPECT_TRUE(Cache::isWithin("/Applications/Editor.app", {"/Applications/Editor.app"}));
    EXPECT_TRUE(Cache::isWithin("/Applications/Editor.app/Contents/x", {"/Applications/Editor.app"}));
    EXPECT_FALSE(Cache::isWithin("/Applications/Editor.app2", {"/Applications/Editor.app"}));

    // Builds a record with just an ID and a path, the parts that matter for finding an owner.
    const auto record = [](std::string id, std::string path) {
        return Cache::Record{path, {}, OwnerIndex::App{std::move(id), "", path, {}, {}, {}, false, std::nullopt}, {}};
    };
    const std::map<std::string, Cache::Record> records{
        {"/Applications/Suite.app", record("suite", "/Applications/Suite.app")},
        {"/Applications/Suite.app/Contents/Library/LoginItems/Helper.app",
         record("helper", "/Applications/Suite.app/Contents/Library/LoginItems/Helper.app")},
    };
    // The helper's path lies inside Suite.app, so the application recorded there becomes its
    // owner; the helper's own record must not be taken.
    const auto helper = Cache::assignOwner(records.at("/Applications/Suite.app/Contents/Library/LoginItems/Helper.app").app, records);
    EXPECT_EQ(helper.ownerID, "suite");
    // Its path is inside no recorded application, so it stays without an owner.
    const auto tool = Cache::assignOwner(record("tool", "/Applications/Tool.app").app, records);
    EXPECT_FALSE(tool.ownerID.has_value());
}

TEST(OwnerIndexCacheOperations, ApplicationRootsInPrecedenceOrder) {
    using Roots = std::vector<std::string>;
    // Empty values fall back to the standard folders: .local/share in the home folder, then
    // /usr/local/share and /usr/share.
    EXPECT_EQ(Cache::applicationRoots("", "", "/home/ann"),
              (Roots{"/home/ann/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications",
                     "/home/ann/.local/share/flatpak/exports/share/applications",
                     "/var/lib/flatpak/exports/share/applications", "/var/lib/snapd/desktop/applications"}));
    // Slashes at the end are dropped and the path that is not absolute is left out. The flatpak
    // folder named in the list keeps its place there and is not added a second time at the end.
    EXPECT_EQ(Cache::applicationRoots("/data/", "relative:/var/lib/flatpak/exports/share:/usr/share/", "/home/ann"),
              (Roots{"/data/applications", "/var/lib/flatpak/exports/share/applications", "/usr/share/applications",
                     "/home/ann/.local/share/flatpak/exports/share/applications", "/var/lib/snapd/desktop/applications"}));
    // Compares only the last two parts of the path, so the test does not depend on where the
    // user's cache folder is.
    EXPECT_EQ(Cache::defaultPersistenceURL().filename(), "OwnerIndex-v3.json");
    EXPECT_EQ(Cache::defaultPersistenceURL().parent_path().filename(), "Ferrowind");
}

TEST(OwnerIndexCacheStore, RoundTripsAndRejectsMissingKeys) {
    Cache::Store store = Cache::Store::empty({"de"});
    // The largest unsigned 64-bit number and a negative one must come back exactly; a detour
    // through floating point would change the first.
    store.records["/a.desktop"] = Cache::Record{"/a.desktop", {{"/a.desktop", Cache::Stamp{UINT64_MAX, -5, 7, 9, 0}}},
                                                OwnerIndex::App{"a", "A", "/a.desktop", {"A"}, {"a"}, {}, false, std::nullopt},
                                                {"x"}};
    store.directories["/d"] = Cache::Directory{Cache::Stamp{1, 2, 3, 4, 0}, {"/d/a"}, true, std::nullopt};
    // A failed folder keeps its message in the store, so it can be reported again without another
    // attempt to list it.
    store.directories["/e"] = Cache::Directory{Cache::Stamp{0, 0, 0, 0, 13}, {}, false, "/e: directory errno 13"};
    store.failures["/b.desktop"] = Cache::Failure{{{"/b.desktop", Cache::Stamp{}}}, {"/b.desktop"}, {"bad"}};
    store.signatures["/s"] = Cache::Signature{{}, {"g"}, "failed"};
    store.roots = {"/r"};
    store.index = OwnerIndex({store.records["/a.desktop"].app});
    // Goes through text and back, as a load from disk does, so the decoder sees the number types
    // the parser chooses.
    const auto json = nlohmann::json::parse(store.json().dump());
    const auto decoded = Cache::Store::fromJSON(json);
    ASSERT_TRUE(decoded.hasValue()) << decoded.error();
    EXPECT_EQ(decoded.value(), store);

    // Leaves out one required key at a time. The index is not among them, as the next check shows.
    for (const char* key : {"records", "directories", "failures", "signatures", "languages", "roots"}) {
        auto missing = json;
        missing.erase(key);
        EXPECT_FALSE(Cache::Store::fromJSON(missing).hasValue()) << key;
    }
    auto noIndex = json;
    noIndex.erase("index");
    EXPECT_TRUE(Cache::Store::fromJSON(noIndex).hasValue());
    auto badStamp = json;
    // The right number as a string is still the wrong type and must not be converted.
    badStamp["records"]["/a.desktop"]["stamps"]["/a.desktop"]["error"] = "13";
    EXPECT_FALSE(Cache::Store::fromJSON(badStamp).hasValue());
    auto hugeError = json;
    // 1 << 40 is 1099511627776, which does not fit a 32-bit int. Cutting it down would give 0, the
    // same as no error.
    hugeError["directories"]["/d"]["stamp"]["error"] = 1LL << 40;
    EXPECT_FALSE(Cache::Store::fromJSON(hugeError).hasValue());
    auto negativeInode = json;
    // An inode is unsigned, so -1 must be rejected and not wrapped to a huge number.
    negativeInode["directories"]["/d"]["stamp"]["inode"] = -1;
    EXPECT_FALSE(Cache::Store::fromJSON(negativeInode).hasValue());
}

TEST_F(OwnerIndexCacheTest, EntriesThatAreNoRegularFilesAreSkippedWithoutBlocking) {
    auto logs = std::make_shared<CapturingLogSink>();
    // Captures the log for the length of the test, so that the message can be looked for at the
    // end.
    const ScopedLogSink scopedLog(logs);
    // Opening a FIFO for reading waits for a writer; a device could act on being opened.
    const std::string fifo = systemApps + "/x.desktop";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Reaches a device through a link, so the check has to look at what the link leads to and not
    // at the link itself.
    fs::create_symlink("/dev/null", fs::path(userApps) / "device.desktop");
    auto cache = makeCache();
    // The first round meets the entries fresh, the second answers after they have been stored;
    // both must report them and neither may block.
    for (int round = 0; round < 2; ++round) {
        // Runs on a thread of its own so that the test can stop waiting. The future's destructor
        // waits for that thread, so a blocked refresh must be released before the test may fail
        // and return.
        auto refreshed = std::async(std::launch::async, [&cache] { return cache->refresh(); });
        if (refreshed.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // A writer lets each blocked open return, so that the test can end.
            while (refreshed.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
                // With O_NONBLOCK this fails at once while no reader has the FIFO open, so the
                // loop itself cannot hang. Once a reader is waiting, the open succeeds and lets it
                // go on.
                const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) ::close(writer);
            }
            FAIL() << "the refresh waits on the FIFO";
        }
        const auto result = refreshed.get();
        EXPECT_EQ(ids(result.index), fixtureIDs);
        // Both entries are reported as failures with the errno text for "No such device", and the
        // other applications are found as usual.
        for (const std::string& skipped : {fifo, userApps + "/device.desktop"}) {
            EXPECT_NE(std::find(result.failures.begin(), result.failures.end(), skipped + ": No such device"),
                      result.failures.end())
                << skipped << " in " << ::testing::PrintToString(result.failures);
        }
    }
    EXPECT_TRUE(logs->contains("not a regular file")) << ::testing::PrintToString(logs->lines());
}
