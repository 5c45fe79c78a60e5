/*
 * Checks how two small records live in the user defaults: the places whose access has been
 * explained, and the answers given to privacy prompts. The first tests write through
 * AccessExplanations and PrivacyPromptHistory and compare the stored JSON, or plant JSON and see
 * what is read from it. The last test adds Disks and Bookmark and puts wrongly typed values under
 * the keys of one shared UserDefaults. Each of its branches first reads past the bad value, then
 * writes, then checks what the write left.
 */
#include <gtest/gtest.h>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/AccessExplanations.hpp"
#include "Ferrowind/Sources/Bookmark.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/PrivacyPromptHistory.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

using nlohmann::json;
using sablemere::InaccessibleArea;
using Outcome = PrivacyPromptHistory::Outcome;

class AccessRecordsTest : public ::testing::Test {
protected:
    // Declared before the defaults, because members are built in this order and the settings path
    // is taken from the folder.
    const sablemere::testing::TemporaryFolder folder{"ferrowind-access-records"};
    UserDefaults defaults{folder.path() / "defaults.json"};
};

// Builds a summary with one group for each area given. An empty list stands for a scan that met
// nothing unreadable, which a recording turns into three allowed answers.
sablemere::InaccessibleSummary unreadable(std::initializer_list<InaccessibleArea> areas) {
    sablemere::InaccessibleSummary summary;
    for (const auto area : areas) summary.groups.push_back({area, 1, {}});
    return summary;
}

TEST_F(AccessRecordsTest, ExplainedPlacesAreStoredSorted) {
    const AccessExplanations explanations(defaults);
    // Handed over out of order. The stored list is sorted by bytes, so "volume:/media/ann/stick"
    // comes before "volume:B-UUID": the slash (0x2F) is lower than B (0x42).
    explanations.save({"volume:B-UUID", "home", "volume:/media/ann/stick"});
    EXPECT_EQ(defaults.stringArray("ExplainedAccessSources"),
              (std::vector<std::string>{"home", "volume:/media/ann/stick", "volume:B-UUID"}));
    EXPECT_EQ(explanations.explained().size(), 3u);
    // A volume without an identifier is named by its mount path. The second entry has "U:/@" and
    // is named by that, not by its path "/".
    EXPECT_EQ(AccessExplanations::entry(testing::volumeEntry("/media/ann/stick", "stick")), "volume:/media/ann/stick");
    EXPECT_EQ(AccessExplanations::entry(testing::volumeEntry("/", "Computer", true, "U:/@")), "volume:U:/@");
}

TEST_F(AccessRecordsTest, OutcomesCountOnlyUnderTheIdentityThatRecordedThem) {
    const PrivacyPromptHistory history(defaults, PrivacyPromptHistory::currentIdentity());
    EXPECT_EQ(history.identity(), "ferrowind");
    // Documents is in the summary and becomes declined; desktop and downloads are not in it and
    // become allowed. System is not one of the three stored areas, so it leaves no trace in the
    // record.
    history.record(unreadable({InaccessibleArea::documents, InaccessibleArea::system}));
    EXPECT_EQ(*defaults.dictionary("PrivacyPromptHistory"),
              (json{{"identity", "ferrowind"},
                    {"outcomes", {{"0", "allowed"}, {"1", "declined"}, {"2", "allowed"}}}}));
    EXPECT_EQ(history.outcome(InaccessibleArea::desktop), Outcome::allowed);
    EXPECT_EQ(history.outcome(InaccessibleArea::documents), Outcome::declined);
    EXPECT_EQ(history.outcome(InaccessibleArea::otherApps), std::nullopt);

    // The identity is compared when an answer is read: the record is still stored, yet under
    // another name it gives no answer.
    const PrivacyPromptHistory other(defaults, "another build");
    for (const auto area : sablemere::userFolderAreas) EXPECT_EQ(other.outcome(area), std::nullopt);
    const PrivacyPromptHistory unnamed(defaults, std::nullopt);
    EXPECT_EQ(unnamed.outcome(InaccessibleArea::desktop), std::nullopt);
    // Recording without an identity must leave the stored record alone. Had it been written as
    // "ferrowind", the empty summary would have turned documents from declined to allowed.
    unnamed.record(unreadable({}));
    EXPECT_EQ(history.outcome(InaccessibleArea::documents), Outcome::declined);

    // An unknown word costs just its own area: "0" (desktop) has no answer, "1" (documents) still
    // reads allowed, and "2" (downloads) is not there.
    defaults.setObject("PrivacyPromptHistory",
                       json{{"identity", "ferrowind"}, {"outcomes", {{"0", "maybe"}, {"1", "allowed"}}}});
    EXPECT_EQ(history.outcome(InaccessibleArea::desktop), std::nullopt);
    EXPECT_EQ(history.outcome(InaccessibleArea::documents), Outcome::allowed);
    EXPECT_EQ(history.outcome(InaccessibleArea::downloads), std::nullopt);

    // What a record holds besides the three answers (a newer version's) stays when they are recorded again.
    defaults.setObject("PrivacyPromptHistory",
                       json{{"identity", "ferrowind"}, {"outcomes", {{"3", "declined"}}}, {"since", 1}});
    history.record(unreadable({}));
    EXPECT_EQ(*defaults.dictionary("PrivacyPromptHistory"),
              (json{{"identity", "ferrowind"},
                    {"outcomes", {{"0", "allowed"}, {"1", "allowed"}, {"2", "allowed"}, {"3", "declined"}}},
                    {"since", 1}}));
}

// Every key of the sources and their access, holding a value of the wrong type: it reads as empty, and
// the next write replaces it.
TEST_F(AccessRecordsTest, AWrongTypeReadsAsEmptyAndIsReplaced) {
    // The stick gets a mount but no disk with a UUID, so its number is kept under its mount path
    // while the startup disk's is kept under "ROOT".
    testing::FakeMachine machine;
    machine.mount("/", "ext4", 8, 2, "/dev/sda2");
    machine.disk(8, 2, "/dev/sda2", "ROOT");
    machine.mount("/media/ann/stick", "vfat", 8, 17, "/dev/sdb1");
    Disks disks(machine.environment(), defaults);
    const AccessExplanations explanations(defaults);
    const PrivacyPromptHistory history(defaults, "ferrowind");

    struct Case {
        std::string_view key;
        json stored;
    };
    for (const auto& [key, stored] : {
             Case{"DiskNumbers", json::array({1, 2})},
             Case{"DiskNumbers", json{{"ROOT", 1.5}}},
             Case{"RememberedVolumeAccess", json("x")},
             Case{"RememberedVolumeAccess", json{{"ROOT", "not data"}}},
             Case{"RememberedFolderAccess", json::array()},
             Case{"RememberedFolderAccess", json{{"/home/ann", 3}}},
             Case{"RememberedFolderOrder", json(7)},
             Case{"ExplainedAccessSources", json{{"home", true}}},
             Case{"ExplainedAccessSources", json::array({"home", 1})},
             Case{"PrivacyPromptHistory", json("ferrowind")},
             Case{"PrivacyPromptHistory", json{{"identity", 1}, {"outcomes", json::object()}}},
             Case{"PrivacyPromptHistory", json{{"identity", "ferrowind"}, {"outcomes", json::array({"allowed"})}}},
             Case{"PrivacyPromptHistory", json{{"identity", "ferrowind"}, {"outcomes", {{"0", 1}, {"1", "declined"}}}}},
         }) {
        // Names the key and the planted value in a failure, since the cases share the same few
        // checks.
        SCOPED_TRACE(std::string(key) + " = " + stored.dump());
        defaults.setObject(key, stored);
        if (key == "DiskNumbers") {
            // Numbering starts afresh after the bad value: 1.5 is not kept for ROOT, which gets 1,
            // and the stick gets 2.
            disks.refresh();
            EXPECT_EQ(disks.numbers().size(), 2u);
            EXPECT_EQ(*defaults.dictionary(key), (json{{"ROOT", 1}, {"/media/ann/stick", 2}}));
            defaults.removeObject(key);
        } else if (key == "RememberedVolumeAccess" || key == "RememberedFolderAccess") {
            // Disks was built before the value was planted, so it is told to read the store again
            // before it is asked.
            disks.reloadRemembered();
            EXPECT_FALSE(disks.hasRememberedAccess());
            EXPECT_TRUE(Bookmark::storedDictionary(defaults, key).empty());
            // A single entry afterwards shows that the planted "ROOT" or "/home/ann" was dropped,
            // not carried over by the write.
            Bookmark::storeEntries(defaults, key, {{"k", Bookmark::Data{'{', '}'}}});
            EXPECT_EQ(Bookmark::storedDictionary(defaults, key).size(), 1u);
            defaults.removeObject(key);
        } else if (key == "RememberedFolderOrder") {
            // The test's own folder is used because a bookmark can be made only for a folder that
            // exists.
            const std::string path = folder.path().string();
            EXPECT_TRUE(disks.folderStore().remember(sablemere::FileURL::directory(path), path));
            EXPECT_EQ(defaults.stringArray(key), std::vector<std::string>{path});
            disks.folderStore().forgetAll();
        } else if (key == "ExplainedAccessSources") {
            // One element that is not a string empties the whole list: in the array case "home" is
            // lost along with the 1.
            EXPECT_TRUE(explanations.explained().empty());
            explanations.save({"home"});
            EXPECT_EQ(explanations.explained(), std::set<std::string>{"home"});
        } else {
            // In the last case "1" holds a proper "declined", but the number under "0" makes all
            // outcomes unreadable. A wrong type costs more here than an unknown word, which spoils
            // one area.
            EXPECT_EQ(history.outcome(InaccessibleArea::documents), std::nullopt);
            history.record(unreadable({}));
            EXPECT_EQ(history.outcome(InaccessibleArea::documents), Outcome::allowed);
        }
    }
}

}  // namespace
}  // namespace ferrowind
