/*
 * Checks where the agent's socket may live, using real folders with real permission bits. A
 * candidate pairs a folder with a flag that allows its missing parents to be made.
 * preparePrivateFolder accepts or refuses one candidate, socketPath takes the first usable one
 * from a list, and defaultFolderCandidates makes that list from the environment. The tests build
 * up in this order and end with agentSocketPath, which needs nothing passed in.
 */
#include "SablemereCore/Agent/AgentChannel.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Support/ScopedEnvironment.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace sablemere;
using sablemere::testing::ScopedEnvironment;
using sablemere::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

// lstat reports on a link itself instead of its target. The mask drops the file type and keeps the
// permission bits with setuid, setgid and sticky, so a stray special bit fails the comparison with
// 0700 too.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

}  // namespace

TEST(AgentChannel, CreatesAPrivateFolder) {
    const TemporaryFolder temporary("fw-channel");
    const auto folder = temporary.path() / "Ferrowind";
    const auto path = AgentChannel::socketPath({{folder, false}});
    ASSERT_TRUE(path.hasValue()) << path.error();
    EXPECT_EQ(path.value(), folder / "Ferrowind.sock");
    EXPECT_EQ(modeOf(folder), 0700u);
}

// The mode is set by chmod after the folder exists, since the umask would otherwise have a say in
// how loose it starts.
TEST(AgentChannel, TightensALooseFolderOfOurOwn) {
    const TemporaryFolder temporary("fw-channel");
    const auto folder = temporary.path() / "Ferrowind";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(AgentChannel::preparePrivateFolder({folder, false}).hasValue());
    EXPECT_EQ(modeOf(folder), 0700u);
}

// The same path is tried twice. The first call fails because "cache/deep" is missing and may not
// be made; only the flag differs in the second.
TEST(AgentChannel, CreatesMissingParentsOnlyWhenAllowed) {
    const TemporaryFolder temporary("fw-channel");
    const auto folder = temporary.path() / "cache" / "deep" / "Ferrowind";
    EXPECT_FALSE(AgentChannel::preparePrivateFolder({folder, false}).hasValue());
    ASSERT_TRUE(AgentChannel::preparePrivateFolder({folder, true}).hasValue());
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(AgentChannel, RefusesFoldersOthersCouldSwap) {
    const TemporaryFolder temporary("fw-channel");
    // A link where the folder should be.
    const auto target = temporary.path() / "elsewhere";
    fs::create_directory(target);
    ::chmod(target.c_str(), 0700);
    // The target is a private folder of the same user, so the link alone is the ground for
    // refusal.
    const auto linked = temporary.path() / "linked";
    fs::create_directory_symlink(target, linked);
    EXPECT_FALSE(AgentChannel::preparePrivateFolder({linked, false}).hasValue());
    // A file where the folder should be.
    const auto file = temporary.path() / "file";
    {
        std::FILE* made = std::fopen(file.c_str(), "w");
        std::fclose(made);
    }
    EXPECT_FALSE(AgentChannel::preparePrivateFolder({file, false}).hasValue());
    // A parent that others may write into, like a shared temporary folder.
    const auto shared = temporary.path() / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    // The sticky bit in 01777 stops others from removing entries they don't own, yet the parent is
    // refused all the same. The folder must not have been created by then, as the last check
    // confirms.
    const auto refused = AgentChannel::preparePrivateFolder({shared / "Ferrowind", false});
    ASSERT_FALSE(refused.hasValue());
    EXPECT_NE(refused.error().find("others may write"), std::string::npos) << refused.error();
    EXPECT_FALSE(fs::exists(shared / "Ferrowind"));
}

TEST(AgentChannel, FallsBackToTheNextCandidate) {
    const TemporaryFolder temporary("fw-channel");
    const auto shared = temporary.path() / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    // The name and "/Ferrowind.sock" already come to 115 bytes, above the limit of 103 whatever
    // the temporary path adds.
    const auto tooLong = temporary.path() / std::string(100, 'l');
    const auto fallback = temporary.path() / "cache" / "Ferrowind";
    // The first three candidates fail for different reasons: a parent open to others, a path too
    // long for a socket, and a missing parent that may not be made. The fourth has to create
    // "cache" on its way.
    const auto path = AgentChannel::socketPath({{shared / "Ferrowind", false},
                                                {tooLong, true},
                                                {temporary.path() / "missing" / "Ferrowind", false},
                                                {fallback, true}});
    ASSERT_TRUE(path.hasValue()) << path.error();
    EXPECT_EQ(path.value(), fallback / "Ferrowind.sock");
    // Its parent exists and creation was allowed, so an absent folder shows that the length is
    // checked before anything is made.
    EXPECT_FALSE(fs::exists(tooLong));

    // With no candidate left, the error carries the reason for each one, not just the last.
    const auto none = AgentChannel::socketPath({{shared / "Ferrowind", false}, {tooLong, true}});
    ASSERT_FALSE(none.hasValue());
    EXPECT_NE(none.error().find("others may write"), std::string::npos) << none.error();
    EXPECT_NE(none.error().find("longer than 103 bytes"), std::string::npos) << none.error();
}

TEST(AgentChannel, DefaultCandidatesWithAndWithoutARuntimeFolder) {
    const TemporaryFolder temporary("fw-channel");
    const ScopedEnvironment cache("XDG_CACHE_HOME", (temporary.path() / "cache").string());
    // The expected path uses the effective user id, so the test holds for whichever user runs it.
    const std::string userRuntime = "/run/user/" + std::to_string(::geteuid()) + "/Ferrowind";
    {
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
        const auto candidates = AgentChannel::defaultFolderCandidates();
        ASSERT_EQ(candidates.size(), 2u);
        EXPECT_EQ(candidates[0].folder, userRuntime);
        EXPECT_EQ(candidates[1].folder, temporary.path() / "cache" / "Ferrowind");
        EXPECT_TRUE(candidates[1].createParent);
        // Where /run/user is missing too, as on a build machine, the cache folder takes the socket.
        const auto path = AgentChannel::socketPath(
            {{temporary.path() / "no-run-user" / "Ferrowind", false}, candidates[1]});
        ASSERT_TRUE(path.hasValue()) << path.error();
        EXPECT_EQ(path.value(), temporary.path() / "cache" / "Ferrowind" / "Ferrowind.sock");
    }
    {
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", (temporary.path() / "runtime").string());
        // The first candidate may not create its parent, so the runtime folder has to exist before
        // agentSocketPath is called.
        fs::create_directory(temporary.path() / "runtime");
        ::chmod((temporary.path() / "runtime").c_str(), 0700);
        const auto candidates = AgentChannel::defaultFolderCandidates();
        ASSERT_EQ(candidates.size(), 3u);
        EXPECT_EQ(candidates[0].folder, temporary.path() / "runtime" / "Ferrowind");
        EXPECT_FALSE(candidates[0].createParent);
        const auto path = agentSocketPath();
        ASSERT_TRUE(path.hasValue()) << path.error();
        EXPECT_EQ(path.value(), temporary.path() / "runtime" / "Ferrowind" / "Ferrowind.sock");
    }
    // Both runtime overrides have ended here, so this list depends on the environment the test was
    // started in. The prefix includes the folder name because the cache candidate may itself lie
    // below /tmp.
    for (const auto& candidate : AgentChannel::defaultFolderCandidates()) {
        EXPECT_FALSE(candidate.folder.string().starts_with("/tmp/Ferrowind")) << candidate.folder;
    }
}
