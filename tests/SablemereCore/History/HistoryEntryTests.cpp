/*
 * Checks how history entries, source records and the store's index are written as JSON and read
 * back, and which input the readers refuse. Most refusal tests take plainEntry or recordJSON,
 * change one key and look whether the matching fromJSON still gives a value, so a refusal can be
 * put down to that one edit. An index holds records and a record holds entries, so faults in file
 * names deep inside are tested through the index reader. Later tests fix the exact index text and
 * the JSON form of a source.
 */
#include "SablemereCore/History/HistoryEntry.hpp"

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Json.hpp"

namespace sablemere {
namespace {

using nlohmann::json;

// Leaves every optional unset, so toJSON writes no key for them. The quarter second has an exact
// binary form, so dates can be compared with ==. Tests that add entries beside this one change the
// id, and mostly the file name, to keep clear of 7 and 7.snap.
HistoryEntry plainEntry() {
    HistoryEntry entry;
    entry.id = 7;
    entry.date = Date{757'382'400.25};
    entry.total = 50'000'000;
    entry.file = "7.snap";
    entry.bytes = 1234;
    return entry;
}

json plainJSON() { return plainEntry().toJSON(); }

TEST(HistoryEntry, AbsentOptionalsLeaveNoKeysAndReadBackEqual) {
    const json object = plainJSON();
    // contains looks at the key alone, so an unset value written as null would fail here too.
    for (const char* key : {"note", "volumeTotal", "volumeAvailable", "outOfDate", "issueCount",
                            "hasAllowableIssues", "outOfDatePaths"}) {
        EXPECT_FALSE(object.contains(key)) << key;
    }
    // A writer that rounded dates to whole seconds would lose the .25 and fail.
    EXPECT_EQ(object.at("date").get<double>(), 757'382'400.25);
    EXPECT_EQ(HistoryEntry::fromJSON(object), plainEntry());
}

TEST(HistoryEntry, EveryFieldRoundTrips) {
    HistoryEntry entry = plainEntry();
    entry.volumeTotal = 500'000'000'000;
    // A negative amount has to come back as it is, neither clamped to 0 nor refused.
    entry.volumeAvailable = -3;
    entry.isKept = true;
    entry.note = "before the clean-up";
    // An explicit false must not come back as unset: the optional tells the two apart.
    entry.outOfDate = false;
    entry.issueCount = 12;
    entry.hasAllowableIssues = true;
    entry.outOfDatePaths = std::vector<std::string>{"Users/ann", ""};
    // Goes through text rather than handing the object over, so number formatting and string
    // escaping are tested as well.
    EXPECT_EQ(HistoryEntry::fromJSON(json::parse(entry.toJSON().dump())), entry);
}

// A missing required key or a wrong type refuses the whole entry instead of falling back to a
// default. Unknown keys are ignored, and null is accepted for the optional note but not for the
// id.
TEST(HistoryEntry, ReadingFollowsTheStrictRules) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        bool readable;
    };
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold. The parser
    // keeps it as an unsigned number, so the reader has to check the range before converting.
    const std::vector<Case> cases{
        {"isKept missing", [](json& o) { o.erase("isKept"); }, false},
        {"id 3.5", [](json& o) { o["id"] = 3.5; }, false},
        {"id 3.0 is integral", [](json& o) { o["id"] = 3.0; }, true},
        {"id as text", [](json& o) { o["id"] = "3"; }, false},
        {"id beyond 64 bits", [](json& o) { o["id"] = json::parse("9223372036854775808"); }, false},
        {"id null", [](json& o) { o["id"] = nullptr; }, false},
        {"date as text", [](json& o) { o["date"] = "today"; }, false},
        {"file missing", [](json& o) { o.erase("file"); }, false},
        {"note null", [](json& o) { o["note"] = nullptr; }, true},
        {"note a number", [](json& o) { o["note"] = 5; }, false},
        {"outOfDate a string", [](json& o) { o["outOfDate"] = "yes"; }, false},
        {"outOfDatePaths with a number", [](json& o) { o["outOfDatePaths"] = json::array({"a", 1}); }, false},
        {"unknown keys", [](json& o) { o["colour"] = json::object({{"x", 1}}); }, true},
    };
    for (const Case& c : cases) {
        json object = plainJSON();
        c.edit(object);
        EXPECT_EQ(HistoryEntry::fromJSON(object).has_value(), c.readable) << c.what;
    }
    // The table only shows that null is readable; here it must also mean the same as a missing
    // note.
    json withNullNote = plainJSON();
    withNullNote["note"] = nullptr;
    EXPECT_EQ(HistoryEntry::fromJSON(withNullNote)->note, std::nullopt);
    EXPECT_FALSE(HistoryEntry::fromJSON(json::array()).has_value());
}

// Either sign is enough: a true mark, or a path list that is not empty. A false mark does not
// overrule the paths, so false with {"a"} is out of date, while false with an empty list is not.
TEST(HistoryEntry, OutOfDateByMarkOrByPaths) {
    struct Case {
        std::optional<bool> mark;
        std::optional<std::vector<std::string>> paths;
        bool outOfDate;
    };
    for (const Case& c : {Case{std::nullopt, std::nullopt, false}, Case{false, std::vector<std::string>{}, false},
                          Case{true, std::nullopt, true}, Case{std::nullopt, std::vector<std::string>{"a"}, true},
                          Case{false, std::vector<std::string>{"a"}, true}}) {
        HistoryEntry entry;
        entry.outOfDate = c.mark;
        entry.outOfDatePaths = c.paths;
        EXPECT_EQ(entry.isOutOfDate(), c.outOfDate);
    }
}

constexpr const char* kFolder = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// The refusal tests need this record to be readable before their edit; if it were not, they would
// pass for the wrong reason.
json recordJSON() {
    HistoryStore::SourceRecord record;
    record.source = {"DISK-UUID", "Projects"};
    record.folder = kFolder;
    record.entries = {plainEntry()};
    return record.toJSON();
}

TEST(HistoryStoreRecords, RecordWithoutCurrentReadsWithNone) {
    const json object = recordJSON();
    EXPECT_FALSE(object.contains("current"));
    const auto record = HistoryStore::SourceRecord::fromJSON(object);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->current, std::nullopt);
    EXPECT_EQ(record->source, (HistorySource{"DISK-UUID", "Projects"}));
    EXPECT_EQ(record->entries, std::vector<HistoryEntry>{plainEntry()});
}

TEST(HistoryStoreRecords, IndexRoundTripsAndNeedsItsKeys) {
    HistoryStore::Index index;
    // Higher than both ids used here, 7 and 8. Reading raises a counter that is too low, and the
    // comparison with the original would then fail.
    index.nextID = 9;
    index.sources.push_back(*HistoryStore::SourceRecord::fromJSON(recordJSON()));
    index.sources[0].current = plainEntry();
    // The copy still carries id 7 and 7.snap. Both are changed, because a current entry that names
    // a dated file is refused.
    index.sources[0].current->id = 8;
    index.sources[0].current->file = "current.snap";
    EXPECT_EQ(HistoryStore::Index::fromJSON(json::parse(index.toJSON().dump())), index);
    EXPECT_FALSE(HistoryStore::Index::fromJSON(json::object()).has_value());
    EXPECT_FALSE(HistoryStore::Index::fromJSON(json{{"nextID", 1}}).has_value());
    // An empty object is not taken for an empty list, though neither holds a record.
    EXPECT_FALSE(HistoryStore::Index::fromJSON(json{{"nextID", 1}, {"sources", json::object()}}).has_value());
    EXPECT_TRUE(HistoryStore::Index::fromJSON(json{{"nextID", 1}, {"sources", json::array()}}).has_value());
}

// Names are judged by their form, not only by where they lead: a lower-case UUID or "+7.snap"
// climbs nowhere and is refused all the same.
TEST(HistoryStoreRecords, IndexRefusesNamesThatLeadOutOfTheStore) {
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
    };
    const std::vector<Case> cases{
        {"folder climbing up", [](json& r) { r["folder"] = "../victim"; }},
        {"absolute folder", [](json& r) { r["folder"] = "/etc"; }},
        {"empty folder", [](json& r) { r["folder"] = ""; }},
        {"dot folder", [](json& r) { r["folder"] = "."; }},
        {"lower-case UUID", [](json& r) { r["folder"] = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"; }},
        {"UUID with a path after it", [](json& r) { r["folder"] = std::string(kFolder) + "/.."; }},
        {"dated file climbing up", [](json& r) { r["entries"][0]["file"] = "../../x.snap"; }},
        {"dated file named current", [](json& r) { r["entries"][0]["file"] = "current.snap"; }},
        {"dated file without digits", [](json& r) { r["entries"][0]["file"] = ".snap"; }},
        {"dated file with a sign", [](json& r) { r["entries"][0]["file"] = "+7.snap"; }},
        {"current file elsewhere", [](json& r) {
             r["current"] = r["entries"][0];
             r["current"]["file"] = "/dev/zero";
         }},
        {"current file dated", [](json& r) {
             r["current"] = r["entries"][0];
             // With its own id, the entry no longer repeats id 7, which leaves the file name
             // 7.snap as the fault.
             r["current"]["id"] = 8;
         }},
        {"one dated file for two entries", [](json& r) {
             json second = r["entries"][0];
             // Only the id differs, so the reader has to notice that both entries name 7.snap.
             second["id"] = 8;
             r["entries"].push_back(second);
         }},
    };
    for (const Case& c : cases) {
        json record = recordJSON();
        c.edit(record);
        std::string why;
        // nextID is well above the ids in use, so the counter gives no reason to refuse. The
        // caller passes a string and must get the reason in it.
        EXPECT_FALSE(HistoryStore::Index::fromJSON(json{{"nextID", 100}, {"sources", {record}}}, &why).has_value())
            << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // The inner braces make a JSON array of two records, both with kFolder as their folder.
    const json record = recordJSON();
    EXPECT_FALSE(HistoryStore::Index::fromJSON(json{{"nextID", 100}, {"sources", {record, record}}}).has_value())
        << "one folder for two records";
}

// Entries are ordered by date, not by id or by their place in the file: id 31, dated 1000, comes
// before id 30, dated 757382400.25. The stored counter of 2 is raised to one above the highest id,
// 31 + 1 = 32, so that a new entry cannot take an id in use.
TEST(HistoryStoreRecords, IndexSortsEntriesAndKeepsTheCounterAboveEveryID) {
    json record = recordJSON();
    json later = record["entries"][0];
    later["id"] = 30;
    later["file"] = "30.snap";
    json earlier = record["entries"][0];
    earlier["id"] = 31;
    earlier["file"] = "31.snap";
    earlier["date"] = 1000.0;
    record["entries"] = {later, earlier};
    const auto index = HistoryStore::Index::fromJSON(json{{"nextID", 2}, {"sources", {record}}});
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->nextID, 32);
    ASSERT_EQ(index->sources[0].entries.size(), 2u);
    EXPECT_EQ(index->sources[0].entries[0].id, 31);
    EXPECT_EQ(index->sources[0].entries[1].id, 30);
}

// indexText must match the general pretty printer byte for byte, plus a final newline, so a change
// in the format of one needs the same change in the other.
TEST(HistoryStoreRecords, TheIndexTextIsTheIndentedSortedJSON) {
    HistoryStore::Index index;
    index.nextID = 90;
    index.sources.push_back(*HistoryStore::SourceRecord::fromJSON(recordJSON()));
    HistoryEntry full = plainEntry();
    full.id = 8;
    full.file = "current.snap";
    full.volumeTotal = 500'000'000'000;
    full.volumeAvailable = 12;
    full.isKept = true;
    // Covers a quote, a backslash, a short escape, a control character and a two-byte UTF-8
    // letter. The space after \x07 also ends that hex escape.
    full.note = "quote \" backslash \\ tab \t bell \x07 caf\xC3\xA9";
    full.outOfDate = true;
    full.issueCount = -4;
    full.hasAllowableIssues = false;
    full.outOfDatePaths = std::vector<std::string>{"a/b", "c"};
    index.sources[0].current = full;
    // No entries here, and an empty path list in its current entry below, so that empty arrays are
    // compared too.
    HistoryStore::SourceRecord empty;
    empty.source = {"path:/Volumes/Back\"up", ""};
    empty.folder = "ABCDEF01-2345-4789-8ABC-DEF012345678";
    index.sources.push_back(empty);
    index.sources.back().current = full;
    index.sources.back().current->outOfDatePaths = std::vector<std::string>{};
    EXPECT_EQ(index.indexText(), dumpPrettySortedJSON(index.toJSON()) + "\n");
    EXPECT_EQ(HistoryStore::Index{}.indexText(), dumpPrettySortedJSON(HistoryStore::Index{}.toJSON()) + "\n");

    // Text that is not UTF-8 is written with replacement characters, and reads back.
    index.sources[0].source.path = "bad \xFF byte";
    // The byte 0xFF cannot occur in UTF-8 and is written as U+FFFD, three bytes. The path read
    // back therefore differs from the one in memory.
    const auto reread = HistoryStore::Index::fromJSON(json::parse(index.indexText()));
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->sources[0].source.path, "bad \xEF\xBF\xBD byte");
}

// An empty path is a valid value, but a missing or null one is refused, so a damaged source is not
// mistaken for the one with the empty path.
TEST(HistoryStoreRecords, SourceJSONNeedsBothStrings) {
    EXPECT_EQ(HistorySource::fromJSON(json{{"path", ""}, {"volume", "V"}}), (HistorySource{"V", ""}));
    EXPECT_FALSE(HistorySource::fromJSON(json{{"volume", "V"}}).has_value());
    EXPECT_FALSE(HistorySource::fromJSON(json{{"volume", "V"}, {"path", nullptr}}).has_value());
    EXPECT_FALSE(HistorySource::fromJSON(json{{"volume", 1}, {"path", ""}}).has_value());
    EXPECT_EQ((HistorySource{"V", "a"}).toJSON(), (json{{"volume", "V"}, {"path", "a"}}));
}

}  // namespace
}  // namespace sablemere
