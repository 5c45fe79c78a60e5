#include <gtest/gtest.h>

#include "SablemereCore/Platform/UserDatabase.hpp"
#include "SablemereCore/Scan/HomeFolders.hpp"

using namespace sablemere;

namespace {

struct FakeUserDatabase final : UserDatabase {
    FakeUserDatabase(std::optional<std::string> ownHome, std::vector<std::string> homes)
        : own(std::move(ownHome)), all(std::move(homes)) {}
    std::optional<std::string> own;
    std::vector<std::string> all;
    std::optional<std::string> currentUserHome() const override { return own; }
    std::vector<std::string> allHomeDirectories() const override { return all; }
};

/// One reading of a database, answered again and again.
struct RecordedUserDatabase final : UserDatabase {
    explicit RecordedUserDatabase(const UserDatabase& read) : own(read.currentUserHome()), all(read.allHomeDirectories()) {}
    std::optional<std::string> own;
    std::vector<std::string> all;
    std::optional<std::string> currentUserHome() const override { return own; }
    std::vector<std::string> allHomeDirectories() const override { return all; }
};

MountInfo mountAt(std::string point) { return MountInfo{std::move(point), "/dev/x", "ext4", 1, true, false}; }

// The startup disk keeps /Users on its data volume; an external disk is mounted at /Volumes/Ext.
std::optional<MountInfo> machineLookup(std::string_view path) {
    if (path.starts_with("/Volumes/Ext")) return mountAt("/Volumes/Ext");
    if (path.starts_with("/Users")) return mountAt("/System/Volumes/Data");
    if (path.starts_with("/nowhere")) return std::nullopt;
    return mountAt("/");
}

}  // namespace

TEST(HomeFolders, HomeComesFromTheDatabaseAndEveryAccountCounts) {
    const FakeUserDatabase database{"/Users/ann/", {"/Users/ann", "/var/empty", "/Library/Server/svc", "/"}};
    const auto folders = HomeFolders::compute(database, "/fallback");
    EXPECT_EQ(folders.home, FileURL::directory("/Users/ann"));
    EXPECT_EQ(folders.allHomeFolders,
              (std::unordered_set<std::string>{"/Users/ann", "/var/empty", "/Library/Server/svc", "/"}));

    const FakeUserDatabase unknownUser{std::nullopt, {"/srv/other"}};
    const auto fallback = HomeFolders::compute(unknownUser, "/home/fallback");
    EXPECT_EQ(fallback.home, FileURL::directory("/home/fallback"));
    EXPECT_TRUE(fallback.allHomeFolders.contains("/home/fallback"));
    EXPECT_TRUE(fallback.allHomeFolders.contains("/srv/other"));
}

TEST(HomeFolders, NamedFoldersAndUsersFoldersAtAVolumeRootAreHomes) {
    const FakeUserDatabase database{"/Users/ann", {"/var/lib/service"}};
    const auto folders = HomeFolders::compute(database, "/fallback");
    struct Case {
        const char* path;
        std::optional<std::string_view> volumeRoot;
        bool expected;
    };
    for (const auto& [path, volumeRoot, expected] : {
             Case{"/Users/ann", std::nullopt, true},
             Case{"/Users/ann/", std::nullopt, true},
             Case{"/System/Volumes/Data/Users/ann", std::nullopt, true},
             Case{"/Users/bob", std::nullopt, true},
             Case{"/Users/Shared", std::nullopt, false},
             Case{"/Users/.localized", std::nullopt, false},
             Case{"/Users", std::nullopt, false},
             Case{"/", std::nullopt, false},
             Case{"/Volumes/Ext/Users/bob", std::nullopt, true},
             Case{"/Volumes/Ext/Backup/Users/bob", std::nullopt, false},
             Case{"/var/lib/service", std::nullopt, true},
             Case{"/var/lib/other", std::nullopt, false},
             Case{"/nowhere/Users/x", std::nullopt, false},
             Case{"/nowhere/Users/x", "/nowhere", true},
             Case{"/media/disk/Users/carl", "/media/disk/", true},
             Case{"/media/disk/Users/carl", "/media", false},
         }) {
        EXPECT_EQ(HomeFolders::isHomeFolder(path, volumeRoot, folders, machineLookup), expected) << path;
    }
}

TEST(HomeFolders, ThisMachine) {
    // The machine may add or remove accounts while the tests run: everything is checked against one reading
    // of its user database, never against a second one made at another moment.
    const RecordedUserDatabase database(SystemUserDatabase{});
    ASSERT_TRUE(database.own) << "the user running the tests has no entry in the user database";
    // The process's home comes from the database, not from $HOME. (The process read it at its own moment; the
    // running user's entry is the one that accounts added or removed beside the tests leave as it is.)
    EXPECT_EQ(HomeFolders::home(), FileURL::directory(*database.own));
    EXPECT_TRUE(HomeFolders::isHomeFolder(HomeFolders::home().fileSystemPath()));
    // Every account's home counts, service accounts included, as the process's own reading counts them.
    const auto folders = HomeFolders::compute(database, "/nowhere");
    const MountLookup lookup = [](std::string_view folder) { return MountInfo::of(folder); };
    for (const auto& directory : database.all) {
        EXPECT_TRUE(HomeFolders::isHomeFolder(directory, std::nullopt, folders, lookup)) << directory;
    }
}
