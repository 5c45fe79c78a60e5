/*
 * Runs an OwnerIndexStore over desktop files from the test data and checks how it serves requests
 * and reports failures. Each test hands the store a function that makes its cache, asks for an
 * index as a future and waits for it. Failures are read back from the log, which a Captured object
 * collects while the store works.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Ferrowind/Owners/OwnerIndexStore.hpp"
#include "SablemereCore/Owners/OwnerIndexCache.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "Support/ScopedEnvironment.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace ferrowind;
using sablemere::testing::ScopedEnvironment;
using sablemere::testing::TemporaryFolder;
using sablemere::OwnerIndex;
namespace fs = std::filesystem;

namespace {

const fs::path fixture = fs::path(FERROWIND_TEST_DATA) / "Owners" / "xdg";

struct Captured {
    // Declared before the scope, which is built from it: members are initialised in the order they
    // are declared.
    std::shared_ptr<sablemere::CapturingLogSink> sink = std::make_shared<sablemere::CapturingLogSink>();
    sablemere::ScopedLogSink scope{sink};

    // Keeps the log order and drops entries without the store's prefix, so messages from other
    // code can't disturb the counts below.
    std::vector<sablemere::CapturingLogSink::Entry> ownerEntries() const {
        std::vector<sablemere::CapturingLogSink::Entry> result;
        for (const auto& entry : sink->entries()) {
            if (entry.message.starts_with("owner index: ")) result.push_back(entry);
        }
        return result;
    }
};

}  // namespace

TEST(OwnerIndexStore, RequestsRunOneAfterTheOtherOnOneCache) {
    std::atomic<int> made{0};
    OwnerIndexStore store([&made] {
        ++made;
        return std::make_unique<OwnerIndex::Cache>(std::nullopt,
                                                   std::vector<std::string>{(fixture / "usr/share/applications").string()},
                                                   std::vector<std::string>{});
    });
    auto first = store.index();
    auto second = store.index();
    // Only the second request is waited for. The first being finished by then shows that requests
    // run in order, and the counter shows that both used one cache.
    second.waitForFinished();
    ASSERT_TRUE(first.isFinished());
    EXPECT_EQ(made.load(), 1);
    EXPECT_TRUE(first.result().apps().contains("firefox-esr"));
    EXPECT_EQ(second.result(), first.result());
}

TEST(OwnerIndexStore, LogsEachFailureAtErrorLevelInOrder) {
    const Captured captured;
    const TemporaryFolder folder("ferrowind-owner-store");
    // An ordinary file stands where the cache path needs a folder, so nothing can be written below
    // it.
    const fs::path blocker = folder.path() / "blocker";
    std::ofstream(blocker) << "not a folder";
    OwnerIndexStore store([&blocker] {
        // The cache file cannot be written: one failure more besides the two damaged entries.
        return std::make_unique<OwnerIndex::Cache>(blocker / "OwnerIndex-v3.json",
                                                   std::vector<std::string>{(fixture / "usr/share/applications").string()},
                                                   std::vector<std::string>{});
    });
    {
        // With this variable set the messages appear in full; without it their text is replaced,
        // as the next test shows. The wait lies inside the block so that the variable still holds
        // while the index is made.
        const ScopedEnvironment privateValues("FERROWIND_LOG_PRIVATE", "1");
        store.index().waitForFinished();
    }

    const auto entries = captured.ownerEntries();
    // Two damaged entries come first, broken before noname, then the cache file that could not be
    // written: 2 + 1 = 3.
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.category, sablemere::LogCategory::performance);
        EXPECT_EQ(entry.level, sablemere::LogLevel::error);
    }
    EXPECT_TRUE(entries[0].message.starts_with("owner index: " + (fixture / "usr/share/applications/broken.desktop").string()));
    EXPECT_EQ(entries[1].message, "owner index: " + (fixture / "usr/share/applications/noname.desktop").string() + ": missing Name");
    EXPECT_TRUE(entries[2].message.starts_with("owner index: Owner index cache: "));
}

TEST(OwnerIndexStore, FailuresStayPrivateInTheLog) {
    const Captured captured;
    OwnerIndexStore store([] {
        return std::make_unique<OwnerIndex::Cache>(std::nullopt,
                                                   std::vector<std::string>{(fixture / "usr/share/applications").string()},
                                                   std::vector<std::string>{});
    });
    store.index().waitForFinished();
    const auto entries = captured.ownerEntries();
    // No cache file is given here, so only the two damaged entries fail. The prefix stays readable
    // and the text after it is hidden.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "owner index: <private>");
}

TEST(OwnerIndexStore, NoFailuresNoLog) {
    const Captured captured;
    OwnerIndexStore store([] {
        return std::make_unique<OwnerIndex::Cache>(
            std::nullopt, std::vector<std::string>{(fixture / "var/lib/snapd/desktop/applications").string()},
            std::vector<std::string>{});
    });
    auto index = store.index();
    index.waitForFinished();
    // Checks that an application was really read, so that the empty log doesn't just come from an
    // empty index.
    EXPECT_TRUE(index.result().apps().contains("spotify_spotify"));
    EXPECT_TRUE(captured.ownerEntries().empty());
}
