/*
 * Checks how the per-user folders follow from HOME and the XDG variables, how a home path is
 * shortened to a tilde and expanded again, and how missing folders are created. The folder lookups
 * read the process environment, so each block sets the variables it depends on through scoped
 * objects, under one HOME that spans the test. The tilde functions take the home folder as an
 * argument and need no such setup. Folder creation runs on the real file system inside a temporary
 * folder.
 */
#include "SablemereCore/Platform/XdgPaths.hpp"

#include <cstdlib>
#include <optional>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Support/ScopedEnvironment.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace sablemere;
using sablemere::testing::ScopedEnvironment;
using sablemere::testing::TemporaryFolder;
namespace fs = std::filesystem;

TEST(XdgPaths, FoldersFromTheEnvironmentOrBelowHome) {
    ScopedEnvironment home("HOME", "/home/ann/");
    {
        ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
        ScopedEnvironment cache("XDG_CACHE_HOME", std::nullopt);
        ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
        // HOME was set with a trailing slash. Paths with and without one compare unequal in
        // std::filesystem, so this shows that the slash is dropped.
        EXPECT_EQ(homeDirectory(), fs::path("/home/ann"));
        EXPECT_EQ(dataDirectory(), fs::path("/home/ann/.local/share/Ferrowind"));
        EXPECT_EQ(cacheDirectory(), fs::path("/home/ann/.cache/Ferrowind"));
        EXPECT_EQ(configDirectory(), fs::path("/home/ann/.config/Ferrowind"));
        // The other three fall back to a folder below home; the runtime folder has no fallback, so
        // callers must handle its absence.
        EXPECT_EQ(runtimeDirectory(), std::nullopt);
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", "/data");
        ScopedEnvironment cache("XDG_CACHE_HOME", "/var/cache/ann");
        ScopedEnvironment config("XDG_CONFIG_HOME", "/etc/ann");
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", "/run/user/1000");
        EXPECT_EQ(dataDirectory(), fs::path("/data/Ferrowind"));
        EXPECT_EQ(cacheDirectory(), fs::path("/var/cache/ann/Ferrowind"));
        EXPECT_EQ(configDirectory(), fs::path("/etc/ann/Ferrowind"));
        EXPECT_EQ(runtimeDirectory(), fs::path("/run/user/1000/Ferrowind"));
    }
    {
        // Relative values are invalid by the XDG rules and ignored.
        ScopedEnvironment data("XDG_DATA_HOME", "relative/data");
        ScopedEnvironment config("XDG_CONFIG_HOME", "");
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", "run");
        EXPECT_EQ(dataDirectory(), fs::path("/home/ann/.local/share/Ferrowind"));
        EXPECT_EQ(configDirectory(), fs::path("/home/ann/.config/Ferrowind"));
        EXPECT_EQ(runtimeDirectory(), std::nullopt);
    }
    {
        // Hides the outer HOME for this block. Only absoluteness is checked, since the folder that
        // replaces an unusable HOME can differ between machines.
        ScopedEnvironment relativeHome("HOME", "not/absolute");
        EXPECT_TRUE(homeDirectory().is_absolute());
    }
}

TEST(XdgPaths, HomeWrittenAsTilde) {
    struct Case { const char* path; const char* home; const char* abbreviated; };
    // Home matches only as whole path components: "/home/anna/Music" starts with the characters of
    // "/home/ann" but continues with "a" instead of a slash, so it stays as it is. A home of "/"
    // shortens nothing, although every absolute path lies below it.
    for (const auto& [path, home, abbreviated] : {
             Case{"/home/ann", "/home/ann", "~"},
             Case{"/home/ann/", "/home/ann", "~"},
             Case{"/home/ann/Music", "/home/ann", "~/Music"},
             Case{"/home/ann/Music", "/home/ann/", "~/Music"},
             Case{"/home/anna/Music", "/home/ann", "/home/anna/Music"},
             Case{"/opt", "/home/ann", "/opt"},
             Case{"/opt", "/", "/opt"},
             Case{"relative", "/home/ann", "relative"},
         }) {
        EXPECT_EQ(abbreviatingHome(path, home), abbreviated) << path << " in " << home;
    }
    struct Expand { const char* path; const char* home; const char* expanded; };
    // Only a tilde that stands alone or comes right before a slash is expanded, so "~bob/Music"
    // and "/tmp/~" are left alone. The join never doubles the slash: "~/x" with home "/" gives
    // "/x".
    for (const auto& [path, home, expanded] : {
             Expand{"~", "/home/ann", "/home/ann"},
             Expand{"~/", "/home/ann", "/home/ann/"},
             Expand{"~/Music", "/home/ann/", "/home/ann/Music"},
             Expand{"~bob/Music", "/home/ann", "~bob/Music"},
             Expand{"/tmp/~", "/home/ann", "/tmp/~"},
             Expand{"~/x", "/", "/x"},
             Expand{"", "/home/ann", ""},
         }) {
        EXPECT_EQ(expandingTilde(path, home), expanded) << path << " in " << home;
    }
}

TEST(XdgPaths, CreatesMissingFolders) {
    const TemporaryFolder folder("ferrowind-xdg");
    const fs::path base = folder.path();
    const fs::path nested = base / "a" / "b";
    ASSERT_TRUE(createDirectories(nested, 0700).hasValue());
    ASSERT_TRUE(createDirectories(nested, 0700).hasValue());  // already there
    struct stat info{};
    ASSERT_EQ(::stat(nested.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds. Mode 0700 grants nothing to group
    // or others, so a usual umask such as 022 does not change the outcome.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    {
        std::FILE* f = std::fopen((base / "file").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // "file" is a regular file, so nothing can be created below it, and the system's error code
    // has to reach the caller unchanged.
    const auto blocked = createDirectories(base / "file" / "sub");
    ASSERT_FALSE(blocked.hasValue());
    EXPECT_EQ(blocked.error().code, ENOTDIR);
}
