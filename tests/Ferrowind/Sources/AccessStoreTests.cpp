/*
 * Exercises the two stores that keep bookmarks in the user defaults, one keyed by folder path and
 * one by volume UUID. A test remembers a place, changes the real folders or the fake mounts, opens
 * the key again and then looks at three traces: the stored entries, the log lines, and the starts
 * and stops counted by the machine's access scope. Opening has side effects on the store, since a
 * place that has changed is stored again and a bookmark that no longer resolves is dropped, so the
 * order of steps within a test matters.
 */
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "tests/Ferrowind/Sources/AccessFixture.hpp"
#include "Ferrowind/Sources/Bookmark.hpp"
#include "Ferrowind/Sources/DiskAccessStore.hpp"
#include "Ferrowind/Sources/FolderAccessStore.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Support/FileText.hpp"
#include "Support/SideBySideProcesses.hpp"

namespace ferrowind {
namespace {

using sablemere::FileURL;
using sablemere::LogLevel;

// The stores come from the fixture's Disks and write to the same defaults that the helpers below
// read directly, so a test sees what was really stored.
class AccessStoreTest : public testing::AccessFixture {
protected:
    const DiskAccessStore& volumes() { return disks().volumeStore(); }
    const FolderAccessStore& folders() { return disks().folderStore(); }

    /// The folder paths `open` handed to its body, or none when it answered false.
    std::optional<std::string> openFolder(const std::string& key) {
        std::optional<std::string> opened;
        const bool ran = folders().open(key, [&](const FileURL& url) { opened = url.path; });
        // The answer and the body must agree: true means the body ran, false means it did not.
        // With this check in the helper, each test that opens something tests it too.
        EXPECT_EQ(ran, opened.has_value());
        return opened;
    }
    std::optional<std::string> openVolume(const std::string& uuid) {
        std::optional<std::string> opened;
        const bool ran = volumes().open(uuid, [&](const FileURL& url) { opened = url.path; });
        EXPECT_EQ(ran, opened.has_value());
        return opened;
    }
    std::vector<std::string> order() { return defaults.stringArray("RememberedFolderOrder").value_or(std::vector<std::string>{}); }
    std::set<std::string> folderKeys() {
        std::set<std::string> keys;
        for (const auto& [key, data] : Bookmark::storedDictionary(defaults, "RememberedFolderAccess")) keys.insert(key);
        return keys;
    }
    /// The level of the first captured line that reads `message`.
    std::optional<LogLevel> levelOf(std::string_view message) {
        // The search stops at the first match. A message that was not logged gives no level, so a
        // comparison with an expected level fails for a missing line as well as for a wrong one.
        for (const auto& entry : log->entries()) {
            if (entry.category == sablemere::LogCategory::access && entry.message == message) {
                return entry.level;
            }
        }
        return std::nullopt;
    }
};

TEST_F(AccessStoreTest, AFolderIsRememberedOpenedOnceAndForgotten) {
    const std::string photos = folder("vol/Photos");
    ASSERT_TRUE(folders().remember(url("vol/Photos"), photos));
    EXPECT_EQ(order(), std::vector<std::string>{photos});
    EXPECT_EQ(openFolder(photos), photos);
    // Access is started for the body and stopped when it is done, so one opening counts one start
    // and one stop.
    EXPECT_EQ(machine.accessScope->starts(photos), 1u);
    EXPECT_EQ(machine.accessScope->stops(photos), 1u);
    folders().forget(photos);
    EXPECT_TRUE(folderKeys().empty());
    EXPECT_TRUE(order().empty());
    EXPECT_EQ(openFolder(photos), std::nullopt);
}

TEST_F(AccessStoreTest, TheTwentyFirstFolderPushesOutTheOldest) {
    // Remembers f0 to f20, which is 21 folders for 20 places. The newest goes to the front, so f0
    // is pushed out and the order runs from f20 down to f1.
    for (int i = 0; i < 21; ++i) {
        const std::string name = "vol/f" + std::to_string(i);
        ASSERT_TRUE(folders().remember(url(name), path(name)));
    }
    EXPECT_EQ(order().size(), 20u);
    EXPECT_EQ(order().front(), path("vol/f20"));
    EXPECT_EQ(order().back(), path("vol/f1"));
    // The bookmark must go together with its place in the order, or entries would pile up that no
    // order lists.
    EXPECT_FALSE(folderKeys().contains(path("vol/f0")));
    EXPECT_EQ(folderKeys().size(), 20u);

    // Remembered again: to the front, nothing else changes.
    ASSERT_TRUE(folders().remember(url("vol/f5"), path("vol/f5")));
    EXPECT_EQ(order().front(), path("vol/f5"));
    EXPECT_EQ(order().size(), 20u);
    EXPECT_EQ(folderKeys().size(), 20u);
}

TEST_F(AccessStoreTest, AnEntryMissingFromTheOrderGoesAtTheNextRemembering) {
    ASSERT_TRUE(folders().remember(url("vol/a"), path("vol/a")));
    ASSERT_TRUE(folders().remember(url("vol/b"), path("vol/b")));
    // Takes vol/a out of the order but leaves its bookmark. Remembering vol/c then keeps just the
    // listed entries and the new one, so vol/a is dropped.
    defaults.set("RememberedFolderOrder", std::vector<std::string>{path("vol/b")});
    ASSERT_TRUE(folders().remember(url("vol/c"), path("vol/c")));
    EXPECT_EQ(folderKeys(), (std::set<std::string>{path("vol/b"), path("vol/c")}));
}

TEST_F(AccessStoreTest, ProcessesRememberingFoldersSideBySideKeepEachOthers) {
    // Each process reads the bookmarks before the others write theirs: a store that wrote back what it read
    // would take out what the others remembered in between.
    constexpr int processes = 4, foldersEach = 5;
    // The process number is part of the name, so no two processes remember the same folder and
    // each missing key is a lost write.
    const auto name = [](int p, int f) { return "vol/p" + std::to_string(p) + "-" + std::to_string(f); };
    std::set<std::string> expected;
    for (int p = 0; p < processes; ++p) {
        // The folders are made before the processes start, which leaves the settings file as the
        // thing they compete for.
        for (int f = 0; f < foldersEach; ++f) expected.insert(folder(name(p, f)));
    }
    // Four processes with five folders make 20, which just fits. With more, entries would be
    // pushed out by the limit and look like lost writes.
    ASSERT_LE(expected.size(), FolderAccessStore::limit);
    EXPECT_EQ(sablemere::testing::failedSideBySide(processes, [&](int p) {
        // Each process opens its own UserDefaults on the shared file, as separate runs of the
        // program would.
        UserDefaults mine(defaults.file());
        const FolderAccessStore store(mine, machine.environment());
        (void)Bookmark::storedDictionary(mine, FolderAccessStore::key);
        // Success is handed back as the return value, because a gtest failure noted in another
        // process would not reach this one.
        bool remembered = true;
        for (int f = 0; f < foldersEach; ++f) {
            remembered = remembered && store.remember(url(name(p, f)), path(name(p, f)));
        }
        return remembered;
    }), 0);
    EXPECT_EQ(folderKeys(), expected);
    const auto stored = order();
    // Compared as a set since the processes may finish in any order. The size check below then
    // catches a folder listed twice, which the set would hide.
    EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), expected);
    EXPECT_EQ(stored.size(), expected.size());
}

TEST_F(AccessStoreTest, FoldersResolveByTheirPath) {
    ASSERT_TRUE(folders().remember(url("vol/moved"), path("vol/moved")));
    ASSERT_TRUE(folders().remember(url("vol/file"), path("vol/file")));
    ASSERT_TRUE(folders().remember(url("vol/replaced"), path("vol/replaced")));
    ASSERT_TRUE(folders().remember(url("vol/other"), path("vol/other")));
    // Kept to show later that opening the replaced folder wrote a new bookmark and did not just
    // accept the old one.
    const auto before = Bookmark::storedDictionary(defaults, "RememberedFolderAccess").at(path("vol/replaced"));

    // Three different fates for a remembered path: nothing is there any more, a file is there, or
    // another folder is there. vol/other stays as it was, to show that the clean-up spares it.
    std::filesystem::rename(path("vol/moved"), path("vol/moved-away"));
    std::filesystem::remove(path("vol/file"));
    sablemere::testing::writeText(path("vol/file"), "now a file");
    // Made while the old one still exists, so that it cannot reuse the old folder's inode.
    folder("vol/replacement");
    std::filesystem::remove(path("vol/replaced"));
    std::filesystem::rename(path("vol/replacement"), path("vol/replaced"));

    // A moved folder is gone from its path: forgotten, never kept under the old path.
    EXPECT_EQ(openFolder(path("vol/moved")), std::nullopt);
    // POSIX 2 is ENOENT, no such file or directory.
    EXPECT_EQ(levelOf("folder access: bookmark not resolved (POSIX 2)"), LogLevel::error);
    EXPECT_EQ(openFolder(path("vol/file")), std::nullopt);
    EXPECT_EQ(levelOf("folder access: bookmark no longer leads to a folder"), LogLevel::error);
    // Compares the two counts without asking for a start: whether or not access was begun before
    // the file was noticed, nothing may stay open.
    EXPECT_EQ(machine.accessScope->starts(path("vol/file")), machine.accessScope->stops(path("vol/file")));
    // Another folder at the same path is the place the user meant: it opens and is stored again, first.
    EXPECT_EQ(openFolder(path("vol/replaced")), path("vol/replaced"));
    EXPECT_NE(Bookmark::storedDictionary(defaults, "RememberedFolderAccess").at(path("vol/replaced")), before);
    // Before this opening vol/other was in front, as the last one remembered. Storing the bookmark
    // again moves vol/replaced ahead of it.
    EXPECT_EQ(order().front(), path("vol/replaced"));
    EXPECT_EQ(folderKeys(), (std::set<std::string>{path("vol/replaced"), path("vol/other")}));
}

TEST_F(AccessStoreTest, AVolumeBookmarkFollowsItsVolume) {
    // Two ways to miss the volume: a folder below its root, and the right root with the wrong
    // UUID. Neither may even create the key in the defaults.
    EXPECT_FALSE(volumes().remember(url("vol/inside"), "VOL"));
    EXPECT_EQ(levelOf("volume access: not remembered, the location isn't the root of that volume"), LogLevel::debug);
    EXPECT_FALSE(volumes().remember(url("vol"), "OTHER"));
    EXPECT_FALSE(defaults.contains("RememberedVolumeAccess"));

    ASSERT_TRUE(volumes().remember(url("vol"), "VOL"));
    EXPECT_EQ(openVolume("VOL"), volumePath());
    EXPECT_EQ(machine.accessScope->unbalanced().size(), 0u);

    // Unplugged and mounted again elsewhere: it opens where it is now, and is stored anew.
    const auto before = Bookmark::storedDictionary(defaults, "RememberedVolumeAccess").at("VOL");
    // The disk list is not refreshed after the change: the store must find the volume by UUID
    // among the mounts as they are now, not by the path it was remembered under.
    machine.unmount(volumePath());
    machine.mount(folder("vol2"), "ext4", 8, 17, "/dev/sdb1");
    EXPECT_EQ(openVolume("VOL"), path("vol2"));
    EXPECT_NE(Bookmark::storedDictionary(defaults, "RememberedVolumeAccess").at("VOL"), before);

    machine.unmount(path("vol2"));
    EXPECT_EQ(openVolume("VOL"), std::nullopt);
    // POSIX 19 is ENODEV, no such device: the UUID is mounted nowhere. The failed opening also
    // takes the entry out of the store.
    EXPECT_EQ(levelOf("volume access: bookmark not resolved (POSIX 19)"), LogLevel::error);
    EXPECT_FALSE(Bookmark::storedDictionary(defaults, "RememberedVolumeAccess").contains("VOL"));
}

TEST_F(AccessStoreTest, OpeningWithNothingStoredSaysNothing) {
    // A key without a bookmark is an ordinary answer, not a failure, so it must not fill the log.
    EXPECT_EQ(openVolume("VOL"), std::nullopt);
    EXPECT_EQ(openFolder(path("vol/x")), std::nullopt);
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(AccessStoreTest, ForgettingWhatIsNotThereWritesNothing) {
    ASSERT_TRUE(folders().remember(url("vol/kept"), path("vol/kept")));
    // Puts a path in the order that has no bookmark. Forgetting it counts as nothing to forget, so
    // even the leftover in the order stays and the file keeps its exact text.
    defaults.set("RememberedFolderOrder", std::vector<std::string>{path("vol/kept"), path("vol/listed-only")});
    const std::string before = sablemere::testing::readText(defaults.file());
    // Remembering vol/kept has logged a line, which would otherwise spoil the check for an empty
    // log.
    log->clear();
    folders().forget(path("vol/listed-only"));
    volumes().forget("VOL");
    EXPECT_EQ(sablemere::testing::readText(defaults.file()), before);
    EXPECT_TRUE(log->entries().empty());
}

// Forgetting that cannot reach the settings file forgets nothing, in this session either: the caller tells
// the user, and what stays remembered is what the next start remembers.
TEST_F(AccessStoreTest, ForgettingTheSettingsFileCannotTakeKeepsEverything) {
    const std::string photos = folder("vol/Photos");
    ASSERT_TRUE(folders().remember(url("vol/Photos"), photos));
    ASSERT_TRUE(volumes().remember(url("vol"), "VOL"));
    // A folder where the lock file belongs stops every writer, root included.
    const std::filesystem::path lock = defaults.file().string() + ".lock";
    // The writes above may have left a lock file, which would keep the folder from being made at
    // that path. The folder gets something inside so that a plain remove cannot clear it away.
    std::filesystem::remove(lock);
    std::filesystem::create_directories(lock / "inside");
    struct Case {
        const char* what;
        std::function<std::optional<std::string>()> forget;
    };
    const Case cases[] = {
        {"a folder", [&] { return folders().forget(photos); }},
        {"every folder", [&] { return folders().forgetAll(); }},
        {"a volume", [&] { return volumes().forget("VOL"); }},
        {"every volume", [&] { return volumes().forgetAll(); }},
    };
    // The four calls share one set of remembered places. That works because each must leave them
    // untouched for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A text is the reason for failure, here the system's wording for EISDIR, which comes from
        // the folder at the lock path. No value means success, as the calls after the loop show.
        EXPECT_EQ(c.forget(), std::optional<std::string>("Is a directory"));
        EXPECT_EQ(folderKeys(), std::set<std::string>{photos});
        EXPECT_EQ(order(), std::vector<std::string>{photos});
        // Opening still works while writing is blocked, because an unchanged bookmark needs no new
        // entry.
        EXPECT_EQ(openFolder(photos), photos);
        EXPECT_EQ(openVolume("VOL"), volumePath());
        // A second UserDefaults reads the file afresh, so this compares what is on disk with what
        // this session believes.
        EXPECT_EQ(UserDefaults(defaults.file()).dictionaryRepresentation(), defaults.dictionaryRepresentation());
    }
    // With the lock path free again the same calls succeed, which shows that the failures came
    // from the lock alone.
    std::filesystem::remove_all(lock);
    EXPECT_EQ(folders().forgetAll(), std::nullopt);
    EXPECT_EQ(volumes().forget("VOL"), std::nullopt);
    EXPECT_TRUE(folderKeys().empty());
    EXPECT_EQ(openVolume("VOL"), std::nullopt);
}

TEST_F(AccessStoreTest, EveryAccessMessageAtItsLevel) {
    // Remembering and opening.
    ASSERT_TRUE(volumes().remember(url("vol"), "VOL"));
    ASSERT_TRUE(openVolume("VOL"));
    ASSERT_TRUE(folders().remember(url("vol/a"), path("vol/a")));
    ASSERT_TRUE(openFolder(path("vol/a")));
    // Called for its log line: vol/a is not the volume's root, so the store declines at debug
    // level.
    volumes().remember(url("vol/a"), "VOL");
    // Bookmarks that cannot be made: a folder that is not there, a volume root whose name is not UTF-8.
    EXPECT_FALSE(folders().remember(FileURL::directory(path("vol/missing")), path("vol/missing")));
    // The byte 0xFF cannot occur in UTF-8, so the bookmark fails with POSIX 84 (EILSEQ), while the
    // missing folder above fails with POSIX 2 (ENOENT).
    const std::string strange = folder("strange\xFF");
    machine.mount(strange, "ext4", 8, 33, "/dev/sdc1");
    machine.disk(8, 33, "/dev/sdc1", "STRANGE");
    EXPECT_FALSE(volumes().remember(FileURL::directory(strange), "STRANGE"));
    // Refused access.
    machine.accessScope->refuses = [](std::string_view) { return true; };
    EXPECT_FALSE(openVolume("VOL"));
    EXPECT_FALSE(openFolder(path("vol/a")));
    machine.accessScope->refuses = nullptr;
    // Bookmarks that lead elsewhere now: a folder that became a file, a volume whose mount point is a link.
    ASSERT_TRUE(folders().remember(url("vol/b"), path("vol/b")));
    std::filesystem::remove(path("vol/b"));
    sablemere::testing::writeText(path("vol/b"), "");
    EXPECT_FALSE(openFolder(path("vol/b")));
    ASSERT_TRUE(volumes().remember(url("vol"), "VOL"));
    folder("elsewhere");
    std::filesystem::create_directory_symlink(path("elsewhere"), path("link"));
    // Mounts the same device through the link, so the UUID is found again but the path it leads to
    // is not accepted as a volume root.
    machine.unmount(volumePath());
    machine.mount(path("link"), "ext4", 8, 17, "/dev/sdb1");
    EXPECT_FALSE(openVolume("VOL"));
    // A bookmark that is not ours.
    defaults.setObject("RememberedFolderAccess", {{path("vol/c"), UserDefaults::dataValue({'x', '{'})}});
    EXPECT_FALSE(openFolder(path("vol/c")));
    machine.unmount(path("link"));
    ASSERT_TRUE(folders().remember(url("vol/d"), path("vol/d")));
    folders().forget(path("vol/d"));
    ASSERT_TRUE(folders().remember(url("vol/e"), path("vol/e")));
    folders().forgetAll();
    // The volume goes back to its real folder, because its root has to be found there before it
    // can be remembered.
    machine.mount(volumePath(), "ext4", 8, 17, "/dev/sdb1");
    ASSERT_TRUE(volumes().remember(url("vol"), "VOL"));
    volumes().forget("VOL");
    // The one remembered volume has just been forgotten, and yet this logs "all forgotten".
    // Forgetting a single missing key, in contrast, says nothing.
    volumes().forgetAll();
    machine.unmount(volumePath());
    // The volume is not mounted now, but the expected line says POSIX 22 and not 19: bytes that
    // are no bookmark are turned down before a volume is looked for.
    defaults.setObject("RememberedVolumeAccess", {{"VOL", UserDefaults::dataValue({'1'})}});
    EXPECT_FALSE(openVolume("VOL"));

    struct Line { std::string_view message; LogLevel level; };
    for (const auto& [message, level] : {
             Line{"volume access: remembered", LogLevel::debug},
             Line{"volume access: not remembered, the location isn't the root of that volume", LogLevel::debug},
             Line{"volume access: no bookmark (POSIX 84)", LogLevel::error},
             Line{"volume access: bookmark not resolved (POSIX 22)", LogLevel::error},
             Line{"volume access: remembered access refused", LogLevel::error},
             Line{"volume access: bookmark no longer leads to the volume root", LogLevel::error},
             Line{"volume access: opened with remembered access", LogLevel::debug},
             Line{"volume access: forgotten", LogLevel::debug},
             Line{"volume access: all forgotten", LogLevel::debug},
             Line{"folder access: remembered", LogLevel::debug},
             Line{"folder access: no bookmark (POSIX 2)", LogLevel::error},
             Line{"folder access: bookmark not resolved (POSIX 22)", LogLevel::error},
             Line{"folder access: remembered access refused", LogLevel::error},
             Line{"folder access: bookmark no longer leads to a folder", LogLevel::error},
             Line{"folder access: opened with remembered access", LogLevel::debug},
             Line{"folder access: forgotten", LogLevel::debug},
             Line{"folder access: all forgotten", LogLevel::debug},
         }) {
        EXPECT_EQ(levelOf(message), level) << message;
    }
    // Covers the refused and failed openings too: each start made on the way must have its stop.
    EXPECT_TRUE(machine.accessScope->unbalanced().empty());
}

}  // namespace
}  // namespace ferrowind
