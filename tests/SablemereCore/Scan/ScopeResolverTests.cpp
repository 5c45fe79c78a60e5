/*
 * Checks how a chosen place is turned into a scan scope: which folder gets scanned, what kind of
 * source it is, and which places are refused. Most tests describe a machine as a list of mounts in
 * FakeMounts, wrap it with lookupOf and hand that to ScopeResolver::resolve, so the answers depend
 * on the list and not on the disks of the machine running them. The path tests call the firmlink
 * functions directly, with built-in targets or with files from the test data. The last test leaves
 * the lookup out and reads the mounts of the running machine.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "SablemereCore/Scan/ScopeResolver.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace sablemere;
using sablemere::testing::TemporaryFolder;

namespace {

// The device name and the last flag are the same for every mount; tests vary the mount point,
// type, file system ID and the local flag.
MountInfo mountAt(std::string point, std::string type, std::uint64_t id, bool local = true) {
    return MountInfo{point, "/dev/test", std::move(type), id, local, false};
}

/// A machine described by its mounts: a path lies on the mount with the longest mount point above it.
struct FakeMounts {
    std::vector<MountInfo> mounts;
    // These paths get no answer even when a mount covers them. The match is on the whole string,
    // so listing "/no/such/place" says nothing about paths below it.
    std::set<std::string> missing;
    // Every path looked up, in order, answered or not. It is mutable because the lookup operator
    // is const and tests declare their machines const.
    mutable std::vector<std::string> asked;

    std::optional<MountInfo> operator()(std::string_view path) const {
        asked.emplace_back(path);
        // Asked before the mounts, since "/" would otherwise answer for every absolute path.
        if (missing.contains(std::string(path))) return std::nullopt;
        const MountInfo* best = nullptr;
        for (const auto& mount : mounts) {
            const std::string_view point = mount.mountPoint;
            // A mount point covers whole components: "/Users" covers "/Users/ann" but not
            // "/Usersx". The root needs its own branch, because the character after "/" in
            // "/Users" is "U" and no slash. Reading path[point.size()] stays in range, as an equal
            // path was accepted just before and any other match is longer.
            const bool inside = point == "/" ? path.starts_with('/')
                                             : path == point || (path.starts_with(point) && path[point.size()] == '/');
            // Strictly longer, so of two mounts at the same point the earlier one in the list
            // wins.
            if (inside && (best == nullptr || point.size() > best->mountPoint.size())) best = &mount;
        }
        if (best == nullptr) return std::nullopt;
        return *best;
    }
};

// The lookup holds a reference, not a copy: the machine must outlive it, and the paths asked end
// up in the caller's own object.
MountLookup lookupOf(const FakeMounts& fake) {
    return [&fake](std::string_view path) { return fake(path); };
}

const std::string dataPath(ScopeResolver::dataVolumePath);

// The data volume and "/Users" share ID 2 while "/" has ID 1; that is what marks a startup disk
// with a separate data volume. Tests change entries by index: 0 is "/", 1 the data volume, 2
// "/Users".
FakeMounts startupDisk() {
    return FakeMounts{{mountAt("/", "apfs", 1), mountAt(dataPath, "apfs", 2), mountAt("/Users", "apfs", 2)}, {}, {}};
}

}  // namespace

TEST(ScopeResolver, CanonicalPathFoldsFirmlinkedDataVolumePaths) {
    const auto& targets = ScopeResolver::builtInFirmlinkTargets();
    struct Case {
        const char* path;
        const char* expected;
    };
    // The prefix goes only when the rest is a firmlink target or lies below one, compared by whole
    // components: "Data/Users/ann" becomes "/Users/ann", while "Data/usr/lib" and "Data/Usersx"
    // stay. "DataX" shows the same for the prefix itself.
    for (const auto& [path, expected] : {
             Case{"/System/Volumes/Data", "/"},
             Case{"/System/Volumes/Data/Users/ann", "/Users/ann"},
             Case{"/System/Volumes/Data/Users", "/Users"},
             Case{"/System/Volumes/Data/usr/local/bin", "/usr/local/bin"},
             Case{"/System/Volumes/Data/System/Library/Caches/x", "/System/Library/Caches/x"},
             Case{"/System/Volumes/Data/usr/lib", "/System/Volumes/Data/usr/lib"},
             Case{"/System/Volumes/DataX/Users", "/System/Volumes/DataX/Users"},
             Case{"/System/Volumes/Data/Usersx", "/System/Volumes/Data/Usersx"},
             Case{"/Users/ann", "/Users/ann"},
             Case{"/home/ann", "/home/ann"},
         }) {
        EXPECT_EQ(ScopeResolver::canonicalPath(path, targets), expected) << path;
    }
}

TEST(ScopeResolver, FirmlinkFileGivesTheLastFieldOfEachLine) {
    // A trailing tab does not make an empty last field, so the first line gives "Users". The empty
    // line and the line holding just a tab give nothing, and a line without tabs is its own last
    // field.
    EXPECT_EQ(ScopeResolver::parseFirmlinkTargets("/Users\tUsers\t\n\nopt\n\t\nx\ty/z"),
              (std::vector<std::string>{"Users", "opt", "y/z"}));
    const std::filesystem::path data = FERROWIND_TEST_DATA "/Scan";
    const auto fromFile = ScopeResolver::firmlinkTargets(data / "firmlinks");
    EXPECT_EQ(fromFile, (std::vector<std::string>{"Applications", "Library", "usr/local", "opt"}));
    // A list read from a file replaces the built-in one: "opt" is in it and folds, "Users" is not
    // and stays.
    EXPECT_EQ(ScopeResolver::canonicalPath("/System/Volumes/Data/opt/x", fromFile), "/opt/x");
    EXPECT_EQ(ScopeResolver::canonicalPath("/System/Volumes/Data/Users/ann", fromFile),
              "/System/Volumes/Data/Users/ann");
    // An empty file and a missing one both fall back to the built-in targets.
    EXPECT_EQ(ScopeResolver::firmlinkTargets(data / "firmlinks-empty"), ScopeResolver::builtInFirmlinkTargets());
    EXPECT_EQ(ScopeResolver::firmlinkTargets(data / "no-such-file"), ScopeResolver::builtInFirmlinkTargets());
}

TEST(ScopeResolver, LinuxPathsStayAsTheyAre) {
    // With such a file present the default list would come from it, and the comparison with the
    // built-in one would no longer hold.
    if (std::filesystem::exists(ScopeResolver::firmlinkFile)) GTEST_SKIP() << "this machine has a firmlink file";
    EXPECT_EQ(ScopeResolver::firmlinkTargets(), ScopeResolver::builtInFirmlinkTargets());
    for (const char* path : {"/", "/home/ann", "/usr/local/bin", "/media/disk/Users/x"}) {
        EXPECT_EQ(ScopeResolver::canonicalPath(path), path);
    }
}

TEST(ScopeResolver, FoldersVolumesAndTheStartupDisk) {
    const TemporaryFolder folder("scope");
    FakeMounts machine{{mountAt("/", "ext4", 1), mountAt("/media/disk", "ext4", 9)}, {}, {}};
    const std::string tempPath = folder.path().string();

    const auto inFolder = ScopeResolver::resolve(FileURL::directory(tempPath), lookupOf(machine));
    ASSERT_TRUE(inFolder);
    EXPECT_EQ(inFolder->kind, SourceKind::folder);
    EXPECT_EQ(inFolder->scanRoot, FileURL::directory(tempPath));
    EXPECT_EQ(inFolder->mount.mountPoint, "/");

    const auto volume = ScopeResolver::resolve(FileURL::directory("/media/disk"), lookupOf(machine));
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->kind, SourceKind::volume);
    EXPECT_EQ(volume->mount.fileSystemID, 9u);
    // The "." and the trailing slash must not matter; the place lies below the mount point, so it
    // is a folder and not the volume.
    const auto insideVolume = ScopeResolver::resolve(FileURL::directory("/media/disk/./Photos/"), lookupOf(machine));
    ASSERT_TRUE(insideVolume);
    EXPECT_EQ(insideVolume->kind, SourceKind::folder);

    // Without a separate data volume, the startup disk is an ordinary volume.
    const auto root = ScopeResolver::resolve(FileURL::directory("/"), lookupOf(machine));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->kind, SourceKind::volume);
    EXPECT_EQ(root->scanRoot, FileURL::directory("/"));
}

TEST(ScopeResolver, SymlinkedChoiceIsLookedUpByItsRealPathButKeptAsGiven) {
    const TemporaryFolder folder("scope");
    std::filesystem::create_directory(folder.path() / "real");
    std::filesystem::create_directory_symlink(folder.path() / "real", folder.path() / "link");
    // The expected path is made canonical as well, since the temporary folder may itself lie
    // behind a symlink.
    const std::string realPath = std::filesystem::canonical(folder.path() / "real").string();
    // The real folder is a mount point here. Looked up by its link path, the choice would land on
    // "/" and come out as a folder.
    const FakeMounts machine{{mountAt("/", "ext4", 1), mountAt(realPath, "ext4", 5)}, {}, {}};

    const FileURL chosen = FileURL::directory((folder.path() / "link").string());
    const auto scope = ScopeResolver::resolve(chosen, lookupOf(machine));
    ASSERT_TRUE(scope);
    EXPECT_EQ(machine.asked.front(), realPath);
    EXPECT_EQ(scope->kind, SourceKind::volume);
    EXPECT_EQ(scope->selectedURL, chosen);
    EXPECT_EQ(scope->scanRoot, chosen);
}

TEST(ScopeResolver, DataVolumeOfAStartupDiskIsScannedAsTheWholeComputer) {
    const FakeMounts machine = startupDisk();
    // Either choice leads to the same scan root and to the data volume's mount, ID 2; only
    // selectedURL keeps what was chosen.
    for (const std::string& chosen : {std::string("/"), dataPath}) {
        const auto scope = ScopeResolver::resolve(FileURL::directory(chosen), lookupOf(machine));
        ASSERT_TRUE(scope) << chosen;
        EXPECT_EQ(scope->kind, SourceKind::macData);
        EXPECT_EQ(scope->selectedURL, FileURL::directory(chosen));
        EXPECT_EQ(scope->scanRoot, FileURL::directory(dataPath));
        EXPECT_EQ(scope->mount.fileSystemID, 2u);
    }
}

TEST(ScopeResolver, UncertainDataVolumeIsRefused) {
    // Each machine breaks one condition of startupDisk: "/Users" on another file system, a data
    // volume that is not APFS, the root sharing the data volume's ID, no answer for "/Users", no
    // answer for "/".
    FakeMounts usersElsewhere = startupDisk();
    usersElsewhere.mounts[2].fileSystemID = 3;
    FakeMounts notApfs = startupDisk();
    notApfs.mounts[1].fileSystemType = "hfs";
    FakeMounts sameVolume = startupDisk();
    sameVolume.mounts[0].fileSystemID = 2;
    FakeMounts noUsers = startupDisk();
    noUsers.missing.insert("/Users");
    FakeMounts noRoot = startupDisk();
    noRoot.missing.insert("/");
    for (const FakeMounts* machine : {&usersElsewhere, &notApfs, &sameVolume, &noUsers}) {
        const auto scope = ScopeResolver::resolve(FileURL::directory("/"), lookupOf(*machine));
        ASSERT_FALSE(scope);
        EXPECT_EQ(scope.error(), ScopeError::macDataVolumeNotFound());
    }
    // Here "/" cannot be looked up, so the choice is the data volume; choosing "/" would test an
    // unreachable place instead.
    const auto fromData = ScopeResolver::resolve(FileURL::directory(dataPath), lookupOf(noRoot));
    ASSERT_FALSE(fromData);
    EXPECT_EQ(fromData.error(), ScopeError::macDataVolumeNotFound());
}

TEST(ScopeResolver, NetworkAndVirtualFileSystemsAreRefused) {
    struct Case {
        MountInfo mount;
        ScopeError expected;
    };
    // The type counts before the local flag: "proc" is virtual though not local, and "nfs" is a
    // network volume though marked local. "fuse.sshfs" is told apart from other FUSE types, and a
    // plain "ext4" is refused once its mount is not local.
    for (const auto& [mount, expected] : {
             Case{mountAt("/mnt/x", "fuse.gvfsd-fuse", 4), ScopeError::virtualFileSystem("fuse.gvfsd-fuse")},
             Case{mountAt("/mnt/x", "fuse", 4), ScopeError::virtualFileSystem("fuse")},
             Case{mountAt("/mnt/x", "proc", 4, false), ScopeError::virtualFileSystem("proc")},
             Case{mountAt("/mnt/x", "cgroup2", 4), ScopeError::virtualFileSystem("cgroup2")},
             Case{mountAt("/mnt/x", "smbfs", 4, false), ScopeError::networkVolume("smbfs")},
             Case{mountAt("/mnt/x", "nfs", 4, true), ScopeError::networkVolume("nfs")},
             Case{mountAt("/mnt/x", "nfs4", 4, true), ScopeError::networkVolume("nfs4")},
             Case{mountAt("/mnt/x", "fuse.sshfs", 4, true), ScopeError::networkVolume("fuse.sshfs")},
             Case{mountAt("/mnt/x", "ext4", 4, false), ScopeError::networkVolume("ext4")},
         }) {
        const FakeMounts machine{{mountAt("/", "ext4", 1), mount}, {}, {}};
        const auto scope = ScopeResolver::resolve(FileURL::directory("/mnt/x/folder"), lookupOf(machine));
        ASSERT_FALSE(scope) << mount.fileSystemType;
        EXPECT_EQ(scope.error(), expected) << mount.fileSystemType;
    }
    for (const char* local : {"tmpfs", "overlay", "ext4", "btrfs", "xfs"}) {
        EXPECT_FALSE(ScopeResolver::isVirtualFileSystemType(local)) << local;
        EXPECT_FALSE(ScopeResolver::isNetworkFileSystemType(local)) << local;
    }
}

TEST(ScopeResolver, MissingPlaceIsUnreachable) {
    FakeMounts machine{{mountAt("/", "ext4", 1)}, {"/no/such/place"}, {}};
    // The missing path is stored without "." and trailing slash, so this finds it only if resolve
    // tidies the path before the lookup; otherwise "/" would answer.
    const auto scope = ScopeResolver::resolve(FileURL::directory("/no/such/./place/"), lookupOf(machine));
    ASSERT_FALSE(scope);
    EXPECT_EQ(scope.error(), ScopeError::unreachable());
}

TEST(ScopeResolver, ThisMachine) {
    const TemporaryFolder folder("scope");
    // No lookup is passed, so this needs a machine with "/proc" and "/sys" mounted, as Linux has.
    const auto inFolder = ScopeResolver::resolve(FileURL::directory(folder.path().string()));
    ASSERT_TRUE(inFolder);
    EXPECT_EQ(inFolder->kind, SourceKind::folder);
    const auto root = ScopeResolver::resolve(FileURL::directory("/"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->kind, SourceKind::volume);
    EXPECT_EQ(root->mount.mountPoint, "/");
    const auto proc = ScopeResolver::resolve(FileURL::directory("/proc"));
    ASSERT_FALSE(proc);
    EXPECT_EQ(proc.error(), ScopeError::virtualFileSystem("proc"));
    const auto sys = ScopeResolver::resolve(FileURL::directory("/sys/kernel"));
    ASSERT_FALSE(sys);
    EXPECT_EQ(sys.error().kind, ScopeError::Kind::virtualFileSystem);
    const auto missing = ScopeResolver::resolve(FileURL::directory((folder.path() / "gone/deeper").string()));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), ScopeError::unreachable());
}
