#include "SablemereCore/Owners/OwnerNameCache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "SablemereCore/Owners/OwnerIndex.hpp"

using namespace sablemere;

namespace {

std::shared_ptr<const OwnerIndex> indexOf(std::vector<OwnerIndex::App> apps) {
    return std::make_shared<const OwnerIndex>(apps);
}

OwnerIndex::App app(std::string id, std::string name) {
    OwnerIndex::App app;
    app.id = std::move(id);
    app.name = std::move(name);
    app.path = "/usr/share/applications/" + app.id + ".desktop";
    return app;
}

}  // namespace

TEST(OwnerNameCache, NamesComeFromTheIndexByEveryCandidate) {
    OwnerNameCache cache;
    cache.setIndex(indexOf({app("org.gnome.Maps", "Maps"), app("com.example.Editor", ""),
                            app("com.example.shared", "Shared Thing")}));
    struct Case {
        std::string identifier;
        std::string name;
    };
    const Case cases[] = {
        {"org.gnome.Maps", "Maps"},
        // An application whose entry has no name is called by its identifier, its file's name.
        {"com.example.Editor", "com.example.Editor"},
        // A group container and a team prefix stand for the identifier inside them.
        {"group.com.example.shared", "Shared Thing"},
        {"ABCDE12345.com.example.shared", "Shared Thing"},
        // Longer identifiers fall back to their shorter forms.
        {"org.gnome.Maps.Helper", "Maps"},
        {"org.unknown.App", "org.unknown.App"},
        // Not shaped like an identifier: unchanged and never looked up.
        {"Documents", "Documents"},
        {"node.js", "node.js"},
        {"../../etc.passwd.x", "../../etc.passwd.x"},
    };
    for (const auto& c : cases) EXPECT_EQ(cache.name(c.identifier), c.name) << c.identifier;
}

TEST(OwnerNameCache, KeepsNothingBeforeTheFirstIndexAndEachNameOnceAfter) {
    OwnerNameCache cache;
    EXPECT_FALSE(cache.hasIndex());
    EXPECT_EQ(cache.name("org.gnome.Maps"), "org.gnome.Maps");

    cache.setIndex(indexOf({app("org.gnome.Maps", "Maps")}));
    EXPECT_EQ(cache.name("org.gnome.Maps"), "Maps") << "a miss before the index must not stick";
    EXPECT_EQ(cache.name("org.gnome.Weather"), "org.gnome.Weather");

    // A later index serves identifiers not asked for yet; an answer once given stays for the session.
    cache.setIndex(indexOf({app("org.gnome.Maps", "Karten"), app("org.gnome.Weather", "Weather"),
                            app("org.gnome.Clocks", "Clocks")}));
    EXPECT_EQ(cache.name("org.gnome.Maps"), "Maps");
    EXPECT_EQ(cache.name("org.gnome.Weather"), "org.gnome.Weather");
    EXPECT_EQ(cache.name("org.gnome.Clocks"), "Clocks");
}

// Run under ThreadSanitizer by scripts/tsan-tests: first use, lookups and a new index from eight threads.
TEST(OwnerNameCache, EightThreadsAgreeOnEveryName) {
    OwnerNameCache cache;
    std::vector<OwnerIndex::App> apps;
    for (int i = 0; i < 50; ++i) apps.push_back(app("org.example.App" + std::to_string(i), "App " + std::to_string(i)));
    const auto index = indexOf(apps);

    std::atomic<int> wrong = 0;
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            if (t == 0) cache.setIndex(index);
            for (int round = 0; round < 200; ++round) {
                const int i = (round * 7 + t) % 50;
                const std::string id = "org.example.App" + std::to_string(i);
                const std::string name = cache.name(id);
                if (name != id && name != "App " + std::to_string(i)) ++wrong;
            }
            if (t == 1) cache.setIndex(index);
        });
    }
    threads.clear();
    EXPECT_EQ(wrong, 0);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(cache.name("org.example.App" + std::to_string(i)), "App " + std::to_string(i));
}
