/*
 * Checks how a process is identified by its user id and executable path, and when such an identity
 * is enough to be served. The first tests read real processes: this one, a spawned sleep, and
 * process ids that give no signer. The later ones need no process, because they pass link texts
 * and hand-built signers straight to the functions under test. Both halves meet in serves, which
 * takes the own signer and a peer that may be absent.
 */
#include "SablemereCore/Agent/CodeIdentity.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace sablemere;
using CodeIdentity::Signer;

TEST(CodeIdentity, OwnSignerIsThisUserAndThisExecutable) {
    const auto own = CodeIdentity::ownSigner();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->team, std::to_string(::geteuid()));
    ASSERT_TRUE(own->identifier);
    EXPECT_EQ(*own->identifier, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(CodeIdentity::peerSigner({::getpid(), ::geteuid(), ::getegid()}), own);
    EXPECT_TRUE(CodeIdentity::serves(*own, CodeIdentity::peerSigner({::getpid(), ::geteuid(), ::getegid()})));
}

TEST(CodeIdentity, AnotherProgramHasAnotherSigner) {
    const char* sleeper = std::filesystem::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
    char* arguments[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, sleeper, nullptr, nullptr, arguments, environ), 0);
    // The child must still be running here, because once it is gone its identity can't be read.
    // The result is checked only after the kill and the waitpid, since a failing ASSERT leaves the
    // test at once and would otherwise leave the sleep behind.
    const auto peer = CodeIdentity::peerSigner({child, ::geteuid(), ::getegid()});
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(peer);
    // The path is made canonical because /bin is a link to /usr/bin on many systems, and sleep
    // itself may be a link.
    EXPECT_EQ(peer->identifier, std::filesystem::canonical(sleeper).string());
    EXPECT_FALSE(CodeIdentity::serves(CodeIdentity::ownSigner().value(), peer));
    // Once the process is gone there is nothing to read.
    EXPECT_EQ(CodeIdentity::peerSigner({child, ::geteuid(), ::getegid()}), std::nullopt);
}

TEST(CodeIdentity, UnreadablePeersHaveNoSigner) {
    EXPECT_EQ(CodeIdentity::peerSigner({0, ::geteuid(), 0}), std::nullopt);
    EXPECT_EQ(CodeIdentity::peerSigner({-1, ::geteuid(), 0}), std::nullopt);
    // The largest 32-bit value lies above the highest process id Linux hands out, so no process
    // can match it.
    EXPECT_EQ(CodeIdentity::peerSigner({std::numeric_limits<std::int32_t>::max(), ::geteuid(), 0}),
              std::nullopt);
}

TEST(CodeIdentity, ReplacedBinaryIsStillTheSameProgram) {
    struct Case {
        const char* link;
        const char* identifier;
    };
    // Linux appends " (deleted)" to the executable link of a process whose file was unlinked. One
    // suffix at the very end is removed, so "/x (deleted) (deleted)" gives "/x (deleted)", while
    // the same words inside a path stay.
    for (const auto& [link, identifier] : {Case{"/usr/bin/ferrowind (deleted)", "/usr/bin/ferrowind"},
                                           Case{"/usr/bin/ferrowind", "/usr/bin/ferrowind"},
                                           Case{"/opt/a (deleted)/ferrowind", "/opt/a (deleted)/ferrowind"},
                                           Case{"/x (deleted) (deleted)", "/x (deleted)"}}) {
        EXPECT_EQ(CodeIdentity::executableIdentifier(link), identifier) << link;
    }
}

TEST(CodeIdentity, ServedOnlyWhenBothPartsAreKnownAndEqual) {
    const Signer own{"1000", "/usr/bin/ferrowind"};
    struct Case {
        Signer own;
        std::optional<Signer> peer;
        bool served;
    };
    for (const auto& [ownSigner, peer, served] : {
             Case{own, Signer{"1000", "/usr/bin/ferrowind"}, true},
             Case{own, std::nullopt, false},
             Case{own, Signer{"1001", "/usr/bin/ferrowind"}, false},
             Case{own, Signer{"1000", "/usr/local/bin/ferrowind"}, false},
             Case{own, Signer{std::nullopt, "/usr/bin/ferrowind"}, false},
             // Two signers without a team are equal as values, but never a reason to serve.
             Case{Signer{std::nullopt, "/usr/bin/ferrowind"}, Signer{std::nullopt, "/usr/bin/ferrowind"},
                  false},
             Case{Signer{"1000", std::nullopt}, Signer{"1000", std::nullopt}, false},
         }) {
        EXPECT_EQ(CodeIdentity::serves(ownSigner, peer), served)
            << ownSigner.team.value_or("-") << " " << (peer ? peer->identifier.value_or("-") : "none");
    }
    EXPECT_EQ((Signer{std::nullopt, "x"}), (Signer{std::nullopt, "x"}));
    EXPECT_NE((Signer{"1", "x"}), (Signer{std::nullopt, "x"}));
}
