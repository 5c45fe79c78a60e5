// What the inspector shows for one item, for several items and in its folded rail, worked out from plain
// inputs; and how those inputs are read from the model.
#include <cerrno>

#include <gtest/gtest.h>

#include "Support/UnreadSizesTree.hpp"

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Inspector/InspectorContent.hpp"
#include "Ferrowind/Inspector/InspectorInput.hpp"
#include "Ferrowind/Inspector/InspectorRailContent.hpp"
#include "Ferrowind/Inspector/SeveralItemsContent.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Platform/DirectoryLister.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::ColorGroup;
using sablemere::ColorMode;
using sablemere::ContentCategory;
using sablemere::NodeFlags;
using sablemere::NodeID;
using sablemere::NodeKind;
using Section = InspectorContent::Section;

constexpr std::int64_t GB = 1'000'000'000;

// 0 test/ · 1 Music/ · 2 Music/a.mp3 · 3 Music/b.mp3 · 4 Deep/ · 5 Deep/Inner/ · 6 Deep/Inner/Innermost/
// 7 Deep/x · 8 Deep/Inner/y · 9 Deep/Inner/Innermost/z · 10 Volume (mount point) · 11 notes.txt
// 12 Empty/ (still scanning) · 13 App.app (package)
constexpr NodeID music{1}, mp3{2}, deep{4}, inner{5}, innermost{6}, mount{10}, notes{11}, package{13};

// Builds the tree most tests here share. Sizes add up from the files: Innermost 810, Inner 900,
// Deep 1,000, Music 4,000. Inner thus holds exactly 90% of Deep, and Innermost 90% of Inner, which
// is what the chain test relies on.
std::shared_ptr<const sablemere::ScanTree> fixtureTree(NodeFlags rootFlags = {}) {
    Row root = folder(-1, "test");
    root.flags = rootFlags;
    Row volume{.parent = 0, .kind = NodeKind::mountPoint, .bytes = 0, .name = "Volume"};
    Row scanning = folder(0, "Empty");
    scanning.flags = NodeFlags::stillScanning;
    Row text = file(0, "notes.txt", 1'000);
    text.modified = 700'000'000;
    text.created = 600'000'000;
    // The logical size differs from the 1,000 bytes on disk, so a test can tell which of the two a
    // text was made from.
    text.logical = 900;
    Row deepFolder = folder(0, "Deep");
    // Deep gets a modification date but no creation date, which the details test needs to see a
    // date row left out.
    deepFolder.modified = 700'000'000;
    // A row's place in this list is its node ID, and parents are given by that number. A row added
    // anywhere but at the end shifts the IDs named above.
    return makeTree({root, folder(0, "Music"), file(1, "a.mp3", 3'000), file(1, "b.mp3", 1'000), deepFolder,
                     folder(4, "Inner"), folder(5, "Innermost"), file(4, "x", 100), file(5, "y", 90),
                     file(6, "z", 810), volume, text, scanning,
                     Row{.parent = 0, .kind = NodeKind::package, .bytes = 2'000, .name = "App.app"}});
}

// Makes the least input the inspector needs. Without a selection the node is the folder on screen,
// and hasCommandSelection tells that apart from the same folder being selected.
InspectorInput inputFor(std::shared_ptr<const sablemere::ScanTree> tree, std::optional<NodeID> selection,
                        NodeID currentRoot = NodeID::root) {
    InspectorInput input;
    input.tree = std::move(tree);
    input.currentRoot = currentRoot;
    input.hasCommandSelection = selection.has_value();
    input.node = selection.value_or(currentRoot);
    input.sourceName = "Home";
    input.hasSource = true;
    input.homePath = "/home/ann";
    input.locale = TextLocale::enUS();
    // By default no item has an owner text. A test that wants one replaces this function.
    input.ownerText = [](NodeID, const sablemere::ScanTree&) { return std::optional<std::string>(); };
    // This reads input.tree because the tree parameter has already been moved from and is null
    // here.
    input.paint.tree = input.tree;
    return input;
}

// Compares two hand-made snapshots rooted at /test. Item paths are relative to that root, with ""
// for the root itself, and have to match the names in the tree for a change to find its node.
sablemere::SnapshotComparison comparison(sablemere::Date from, sablemere::Date to,
                                         std::vector<sablemere::analysisfixture::Item> before,
                                         std::vector<sablemere::analysisfixture::Item> after) {
    using namespace sablemere::analysisfixture;
    Options options;
    options.rootPath = "/test";
    return sablemere::SnapshotComparison(snapshot(before, at(from, options)), snapshot(after, at(to, options)));
}

// Over three days the root grows by 6,000 bytes, Music by 3,000 and Deep by 500. Gone appears in
// the later snapshot with 50 bytes but has no row in fixtureTree(), so it stands for a place that
// isn't on screen.
std::shared_ptr<const sablemere::SnapshotComparison> grewComparison() {
    return std::make_shared<const sablemere::SnapshotComparison>(comparison(
        sablemere::Date{800'000'000 - 3 * 86'400}, sablemere::Date{800'000'000},
        {{"", 3'000}, {"Music", 1'000}, {"Deep", 500}},
        {{"", 9'000}, {"Music", 4'000}, {"Deep", 1'000}, {"Gone", 50}}));
}

// Each case starts from inputFor() and changes just the inputs that matter. The whole list of
// sections is compared, so their order is checked as well as their presence.
TEST(InspectorContent, SectionsFollowTheItemAndTheResult) {
    const auto tree = fixtureTree();
    const auto changes = grewComparison();
    sablemere::SpaceForecast forecast;
    forecast.from = sablemere::Date{790'000'000};
    forecast.to = sablemere::Date{800'000'000};
    forecast.available = 100 * GB;
    forecast.bytesPerDay = GB;
    const auto content = std::make_shared<const sablemere::ContentMap>(*tree);

    struct Case {
        const char* what;
        // Empty means nothing is selected, so the inspector describes the root on screen.
        std::optional<NodeID> selection;
        std::function<void(InspectorInput&)> adjust;
        std::vector<Section> sections;
    };
    // The four sections expected when nothing more is known of an item, or when what is known
    // doesn't apply to it. A file given a comparison and a content map still gets just these.
    const std::vector<Section> plain{Section::header, Section::sizes, Section::details, Section::actions};
    const std::vector<Case> cases{
        {"a file", notes, [&](InspectorInput& in) { in.comparison = changes; in.content = content; }, plain},
        {"a folder with content and a comparison", deep,
         [&](InspectorInput& in) {
             // Deep also gains the chain section with no input of its own for it, as its sizes
             // alone meet the 90% rule.
             in.comparison = changes;
             in.content = content;
         },
         {Section::header, Section::sizes, Section::chain, Section::details, Section::actions, Section::content,
          Section::changes}},
        {"a whole disk's root with a forecast and unread items", std::nullopt,
         [&](InspectorInput& in) {
             // An unknown number of read issues is enough for the unreadable section here, though
             // the tree itself lists none. The folder scan below keeps the default inputs and has
             // no such section.
             in.forecast = forecast;
             in.readsWholeDisk = true;
             in.readIssues.kind = ResultState::ReadIssues::Kind::unknown;
             in.comparison = changes;
         },
         {Section::header, Section::sizes, Section::details, Section::actions, Section::changes, Section::forecast,
          Section::unreadable}},
        {"a folder scan's root", std::nullopt, [](InspectorInput&) {}, plain},
        {"a mount point", mount, [&](InspectorInput& in) { in.comparison = changes; }, plain},
        {"a saved snapshot's root that knows no count", std::nullopt,
         [](InspectorInput& in) {
             in.isFromSnapshot = true;
             in.readIssues.kind = ResultState::ReadIssues::Kind::unknown;
         },
         {Section::header, Section::sizes, Section::details, Section::actions, Section::unreadable}},
        {"a forecast below the root", music, [&](InspectorInput& in) { in.forecast = forecast; }, plain},
        {"changes shown: the map paints content types", music,
         [&](InspectorInput& in) {
             // Music has changes but no chain: its 4,000 bytes lie in two files, so there is no
             // folder to lead to. No content map is given, and no content section is expected.
             in.comparison = changes;
             in.showsChanges = true;
             in.paint.mode = ColorMode::contentType;
         },
         {Section::header, Section::sizes, Section::details, Section::actions, Section::changes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new input for each case keeps one case's adjustments from leaking into the next.
        auto input = inputFor(tree, c.selection);
        c.adjust(input);
        EXPECT_EQ(InspectorContent::make(input).sections(), c.sections);
    }
}

TEST(InspectorContent, HeaderNamesTheRootAfterTheSourceAndTheFolderOnScreenAsCurrent) {
    const auto tree = fixtureTree();
    // Music is on screen and nothing is selected, so the facts open with "Current folder",
    // followed by the kind and then the owner text.
    auto onScreen = inputFor(tree, std::nullopt, music);
    onScreen.ownerText = [](NodeID, const sablemere::ScanTree&) { return std::optional<std::string>("belongs to Maps"); };
    const auto header = InspectorContent::makeHeader(onScreen);
    EXPECT_EQ(header.title, "Music");
    EXPECT_EQ(header.facts, "Current folder · Folder · belongs to Maps");

    // A selected item isn't the folder on screen, so its facts must begin with its kind.
    const auto selected = InspectorContent::makeHeader(inputFor(tree, mp3));
    EXPECT_EQ(selected.title, "a.mp3");
    EXPECT_EQ(selected.facts.find("Current folder"), std::string::npos);
    EXPECT_TRUE(selected.facts.starts_with("File")) << selected.facts;

    // The tree calls its root "test", yet the title is the name of the source.
    EXPECT_EQ(InspectorContent::makeHeader(inputFor(tree, std::nullopt)).title, "Home");
}

// The caption works out used space as total minus available and mentions extra bytes from
// 100,000,000 up. One byte less, 99,999,999, leaves the note out.
TEST(InspectorContent, RootCaptionComparesTheScanWithTheVolume) {
    struct Case {
        const char* what;
        std::int64_t rootBytes;
        std::optional<sablemere::VolumeCapacity> volume;
        std::string caption;
    };
    // This is 500 - 120 GB, the used space in the first three cases. In the fourth, 500 - 600
    // would be negative and is shown as 0 B.
    const std::int64_t used = 380 * GB;
    for (const auto& c : {
             Case{"the scan below used", 300 * GB, sablemere::VolumeCapacity{500 * GB, 120 * GB},
                  "scanned · 380 GB of 500 GB used on the volume"},
             Case{"extra bytes just short of notable", used + 99'999'999, sablemere::VolumeCapacity{500 * GB, 120 * GB},
                  "scanned · 380 GB of 500 GB used on the volume"},
             Case{"notable extra bytes", used + 100'000'000, sablemere::VolumeCapacity{500 * GB, 120 * GB},
                  "scanned · 380 GB of 500 GB used on the volume · 100 MB more than used: clones and hard links "
                  "count in each place"},
             Case{"more available than total", 1'000, sablemere::VolumeCapacity{500 * GB, 600 * GB},
                  "scanned · 0 B of 500 GB used on the volume"},
             Case{"a folder scan", 1'000, std::nullopt, "scanned"},
         }) {
        SCOPED_TRACE(c.what);
        // A single file under the root makes the root's size exactly rootBytes.
        auto input = inputFor(makeTree({folder(-1, "test"), file(0, "big", c.rootBytes)}), std::nullopt);
        input.volumeCapacity = c.volume;
        EXPECT_EQ(InspectorContent::makeSizes(input).caption, c.caption);
    }
}

// The file's own folder holds nothing else, so a share of the parent would read 100%. A share of
// the root is 125 of 1,000 bytes, or 12.5%.
TEST(InspectorContent, ShareIsOfTheWholeScannedPlace) {
    // An eighth of the root, two levels down: the share is of the root, never of the parent.
    auto rows = std::vector<Row>{folder(-1, "test"), folder(0, "a"), file(1, "eighth", 125), file(0, "rest", 875),
                                 Row{.parent = 0, .kind = NodeKind::mountPoint, .bytes = 0, .name = "mnt"}};
    Row unknown = file(0, "unknown", 0);
    // This file and the one named "empty" both have 0 bytes. The flag alone separates "Share
    // unknown" from a true 0.0%.
    unknown.flags = NodeFlags::allocatedUnknown;
    Row scanning = folder(0, "scanning");
    scanning.flags = NodeFlags::stillScanning;
    Row emptyFile = file(0, "empty", 0);
    // Adding these at the end gives them IDs 5, 6 and 7 and leaves the earlier ones as they were.
    rows.insert(rows.end(), {unknown, scanning, emptyFile});
    const auto tree = makeTree(rows);
    struct Case {
        NodeID node;
        const char* caption;
    };
    for (const auto& c : {Case{NodeID{2}, "12.5% of “Home”"}, Case{NodeID{4}, "Share unknown"}, Case{NodeID{5}, "Share unknown"},
                          Case{NodeID{6}, "Share unknown"}, Case{NodeID{7}, "0.0% of “Home”"}}) {
        EXPECT_EQ(InspectorContent::makeSizes(inputFor(tree, c.node)).caption, c.caption) << c.node.rawValue;
    }
    // With unread contents the root's total is no longer the whole, so the caption must say the
    // share is one of measured sizes. The figure itself stays 12.5%.
    rows[0].flags = NodeFlags::contentsUnread;
    EXPECT_EQ(InspectorContent::makeSizes(inputFor(makeTree(rows), NodeID{2})).caption, "12.5% of measured sizes in “Home”");
    // A root of 0 bytes gives nothing to divide by. The empty file above could show 0.0% because
    // its root held 1,000 bytes.
    EXPECT_EQ(InspectorContent::makeSizes(inputFor(makeTree({folder(-1, "test"), file(0, "f", 0)}), NodeID{1})).caption,
              "Share unknown");
}

TEST(InspectorContent, SizeHelpTellsTheExactCountOrTheSavedScan) {
    auto input = inputFor(makeTree({folder(-1, "test"), file(0, "f", 1'234)}), NodeID{1});
    EXPECT_EQ(InspectorContent::makeSizes(input).sizeHelp, "1,234 bytes");
    // A saved scan replaces the exact count with advice to rescan, even though the tree still
    // holds 1,234 bytes.
    input.isFromSnapshot = true;
    EXPECT_EQ(InspectorContent::makeSizes(input).sizeHelp, "From the saved scan. Rescan for exact sizes.");

    // An exact count says no more than the size it explains: nothing for a folder not read, a lower bound
    // for one read in part.
    Row unread = folder(0, "unread");
    unread.flags = NodeFlags::contentsUnread;
    Row part = folder(0, "part");
    part.flags = NodeFlags::allocatedLowerBound;
    // The IDs are 1 for the unread folder, 2 for the one read in part and 3 for the file in it,
    // whose 4,096 bytes become the lower bound.
    const auto tree = makeTree({folder(-1, "test"), unread, part, file(2, "f", 4'096)});
    EXPECT_EQ(InspectorContent::makeSizes(inputFor(tree, NodeID{1})).sizeHelp,
              "Its contents couldn't be read, so its size isn't known.");
    EXPECT_EQ(InspectorContent::makeSizes(inputFor(tree, NodeID{2})).sizeHelp, "At least 4,096 bytes");
    // The details follow the same rule as the size help: a text takes the place of the number, and
    // bytes stays empty.
    const auto unreadDetails = InspectorContent::makeDetails(inputFor(tree, NodeID{1}));
    ASSERT_TRUE(unreadDetails.logical);
    EXPECT_EQ(unreadDetails.logical->text, "Not read");
    EXPECT_FALSE(unreadDetails.logical->bytes) << "no count of bytes under \"Not read\"";
}

// A chain leads through folders that each hold at least 90% of the one above, and needs two such
// steps to be worth showing.
TEST(InspectorContent, ChainNeedsTwoLevelsOfNinetyPercent) {
    const auto tree = fixtureTree();
    // From Deep, Inner holds 900 of 1,000 bytes and Innermost 810 of 900, both exactly 90%. The
    // walk ends there because what Innermost holds is a file. The names leave out Deep, where the
    // walk began.
    const auto chain = InspectorContent::makeChain(inputFor(tree, deep));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->target, innermost);
    EXPECT_EQ(chain->title, "Most of it: Innermost, 810 B");
    EXPECT_EQ(chain->names, "Inner › Innermost");
    EXPECT_EQ(chain->help, "Open /test/Deep/Inner/Innermost: the folders on the way hold nearly all of their space in "
                           "one folder");

    struct Case {
        const char* what;
        std::vector<Row> rows;
    };
    // The first case has one folder step, 900 of 1,000 bytes, and then a file. In the second the
    // large child is a file, which doesn't count as a step. In the third there are no bytes to
    // take a share of.
    for (const auto& c : {
             Case{"one level", {folder(-1, "t"), folder(0, "a"), file(1, "x", 900), file(0, "y", 100)}},
             Case{"a file holds 95 %", {folder(-1, "t"), folder(0, "a"), file(1, "x", 950), file(1, "b", 50)}},
             Case{"no bytes", {folder(-1, "t"), folder(0, "a"), folder(1, "b")}},
         }) {
        SCOPED_TRACE(c.what);
        // The one-level case starts at the root and the others at folder 1. Converting to
        // std::string makes this compare the text, not two pointers.
        const auto input = inputFor(makeTree(c.rows), c.what == std::string("one level") ? NodeID::root : NodeID{1});
        EXPECT_FALSE(InspectorContent::makeChain(input));
    }
}

TEST(InspectorContent, DetailsRowsDependOnKindAndResult) {
    const auto tree = fixtureTree();
    auto fileInput = inputFor(tree, notes);
    fileInput.locale = TextLocale::enUS();
    const auto details = InspectorContent::makeDetails(fileInput);
    EXPECT_EQ(details.path, "/test/notes.txt");
    ASSERT_TRUE(details.logical);
    // The logical size is 900, not the 1,000 bytes the file takes on disk.
    EXPECT_EQ(details.logical->bytes, 900);
    std::vector<std::string> labels;
    for (const auto& row : details.dates) labels.push_back(row.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Modified", "Created"}));

    // A folder without a creation date has no such row; a saved result has no logical size.
    auto folderInput = inputFor(tree, deep);
    // The input describes a saved result, so the logical size must be missing even though the tree
    // is the same one as before.
    folderInput.isFromSnapshot = true;
    const auto folderDetails = InspectorContent::makeDetails(folderInput);
    EXPECT_FALSE(folderDetails.logical);
    labels.clear();
    for (const auto& row : folderDetails.dates) labels.push_back(row.label);
    // A folder's date is labelled by what happened inside it, where a file's says "Modified".
    EXPECT_EQ(labels, (std::vector<std::string>{"Last change inside"}));

    const auto mountDetails = InspectorContent::makeDetails(inputFor(tree, mount));
    ASSERT_TRUE(mountDetails.logical);
    // A mount point's own size would say nothing about the volume behind it, so a dash is shown
    // and no byte count goes with it.
    EXPECT_EQ(mountDetails.logical->text, "\u2014");
    EXPECT_FALSE(mountDetails.logical->bytes);
}

// A file dated at time 0 (an image's files, a reproducible build) has no "Modified" row, as a file without a date.
TEST(InspectorContent, ADateAtTheEpochIsLeftOut) {
    Row stamped = file(0, "stamped", 100);
    stamped.modified = -978'307'200;  // 1970-01-01 00:00:00 UTC in seconds since 2001
    // A real creation date beside the epoch one shows that each date is judged for itself:
    // "Created" stays while "Modified" goes.
    stamped.created = 700'000'000;
    const auto details = InspectorContent::makeDetails(inputFor(makeTree({folder(-1, "test"), stamped}), NodeID{1}));
    std::vector<std::string> labels;
    for (const auto& row : details.dates) labels.push_back(row.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Created"}));
}

// A file system without birth times reports 0: the folder's oldest item is the oldest of the dated files.
TEST(InspectorContent, TheOldestItemIsTheOldestKnownBirth) {
    const auto dated = sablemere::Date::fromUnixSeconds(1'600'000'000);
    // Docs is given no modification date and a birth time of 0. Its "Last change inside" must
    // therefore come from the files in it, and it gets no "Created" row.
    sablemere::TreeBuilder builder("test", NodeKind::directory, std::nullopt);
    const NodeID docs = builder.append(NodeID::root, "Docs", NodeKind::directory, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, sablemere::Date::fromUnixSeconds(0), false);
    // Taking the plain minimum of the two birth times would pick 1970. The file with time 0 must
    // be passed over, which leaves the other one's date.
    for (const auto& [name, created] : {std::pair{"unknown", sablemere::Date::fromUnixSeconds(0)}, {"dated", dated}}) {
        builder.append(docs, name, NodeKind::file, 10, 10, std::nullopt, dated, created, false);
    }
    auto input = inputFor(builder.finish(sablemere::FileURL::directory("/test"),
                                         sablemere::ScanCoverage::defaultCoverage(), true),
                          docs);
    input.locale = TextLocale::enUS();
    const auto details = InspectorContent::makeDetails(input);
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& row : details.dates) rows.emplace_back(row.label, row.value);
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                        {"Last change inside", dateTimeText(dated, TextLocale::enUS())},
                        {"Oldest item", dateTimeText(dated, TextLocale::enUS())}}));
}

TEST(InspectorContent, NoteIsLeftToTheUnreadableSectionForItemsAPermissionWouldOpen) {
    Row unread = folder(0, "locked");
    unread.flags = NodeFlags::contentsUnread | NodeFlags::allocatedLowerBound;
    const auto tree = makeTree({folder(-1, "test"), unread});
    auto input = inputFor(tree, NodeID{1});
    ASSERT_TRUE(InspectorContent::makeDetails(input).note);
    // The input keeps a pointer to this set, so the set must live at least as long as the input is
    // used.
    const std::unordered_set<NodeID> allowable{NodeID{1}};
    input.allowable = &allowable;
    // The note goes away because a permission would open this folder, but the warning beside the
    // size stays, as the size is still not fully known.
    EXPECT_FALSE(InspectorContent::makeDetails(input).note);
    EXPECT_TRUE(InspectorContent::makeSizes(input).warning);
}

// The folder on screen can't be opened again, whether it is selected or just implied by an empty
// selection. A file and a mount point have nothing to open here either, while a package offers its
// contents.
TEST(InspectorContent, OpenIsOfferedForEverythingButTheFolderOnScreen) {
    const auto tree = fixtureTree();
    using Open = InspectorContent::Actions::Open;
    struct Case {
        std::optional<NodeID> selection;
        NodeID currentRoot;
        Open open;
    };
    for (const auto& c : {Case{deep, NodeID::root, Open::folder}, Case{std::nullopt, deep, Open::none},
                          Case{deep, deep, Open::none}, Case{package, NodeID::root, Open::packageContents},
                          Case{notes, NodeID::root, Open::none}, Case{mount, NodeID::root, Open::none}}) {
        EXPECT_EQ(InspectorContent::makeActions(inputFor(tree, c.selection, c.currentRoot)).open, c.open)
            << c.selection.value_or(NodeID{-1}).rawValue;
    }
}

TEST(InspectorContent, CompositionListsSixPartsAndSumsTheRest) {
    auto input = inputFor(fixtureTree(), deep);
    input.canFindFolders = true;
    std::vector<PaintPart> parts;
    for (int i = 0; i < 7; ++i) {
        // The parts run from 7 MB down to 1 MB and add up to 28 MB. Six get a row, and the seventh
        // is the 1.00 MB in "1 more".
        parts.push_back(PaintPart{ColorGroup::content(static_cast<ContentCategory>(i)), 1'000'000 * (7 - i), {}});
    }
    const auto seven = InspectorContent::composition("Content", parts, true, input);
    EXPECT_EQ(seven.rows.size(), 6u);
    // Rows are limited to six, but parts keeps all seven and the total covers them all.
    EXPECT_EQ(seven.parts.size(), 7u);
    EXPECT_EQ(seven.more, "1 more · 1.00 MB");
    EXPECT_EQ(seven.rows[0].title, "Video");
    EXPECT_EQ(seven.rows[0].help, "List the largest folders of Video");
    EXPECT_TRUE(seven.rows[0].isEnabled);
    EXPECT_EQ(seven.total, 28'000'000);

    // Exactly six parts fit, so the line for the rest must disappear.
    parts.pop_back();
    EXPECT_FALSE(InspectorContent::composition("Content", parts, true, input).more);
    // A row can be clicked when two things hold: the composition allows it, here the third
    // argument, and folders can be searched. This line switches off the first, and the next two
    // lines the second.
    EXPECT_FALSE(InspectorContent::composition("Hidden", parts, false, input).rows[0].isEnabled);
    input.canFindFolders = false;
    EXPECT_FALSE(InspectorContent::composition("Content", parts, true, input).rows[0].isEnabled);

    // Parts held at the largest size add up without wrapping.
    const std::vector<PaintPart> huge{PaintPart{ColorGroup::hidden(), INT64_MAX, {}}, PaintPart{ColorGroup::visible(), INT64_MAX, {}}};
    // Two sizes of INT64_MAX would overflow when added, so the total stops at INT64_MAX.
    EXPECT_EQ(InspectorContent::composition("Hidden", huge, false, input).total, INT64_MAX);
}

// Goes through the colour modes one by one. The two date modes and the hidden mode have a section,
// and the other four give none even when a map is there.
TEST(InspectorContent, ColorModeSectionOnlyInTheDateAndHiddenModes) {
    const auto tree = fixtureTree();
    const auto content = std::make_shared<const sablemere::ContentMap>(*tree);
    const sablemere::Calendar utc = sablemere::Calendar::utc();
    for (const ColorMode mode : {ColorMode::contentType, ColorMode::owner, ColorMode::lastModified, ColorMode::created,
                                 ColorMode::caches, ColorMode::hiddenFromFinder, ColorMode::onDiskVsSize}) {
        auto input = inputFor(tree, music);
        input.content = content;
        input.canFindFolders = true;
        // The owner map needs an index of applications; the section never reads it.
        const auto map = mode == ColorMode::owner ? nullptr
                                                  : std::make_shared<const sablemere::ColorMap>(
                                                        *tree, mode, content, nullptr, sablemere::Date{800'000'000}, utc, nullptr);
        input.paint = MapPaint{tree, mode, content, map, false};
        const auto section = InspectorContent::makeColorMode(input);
        const bool expected = mode == ColorMode::lastModified || mode == ColorMode::created || mode == ColorMode::hiddenFromFinder;
        EXPECT_EQ(section.has_value(), expected) << static_cast<int>(mode);
        // Folders can be searched in both modes, yet rows of the hidden mode stay disabled while
        // those of the creation dates are enabled.
        if (section && mode == ColorMode::hiddenFromFinder) {
            EXPECT_FALSE(section->rows.front().isEnabled);
        }
        if (section && mode == ColorMode::created) {
            EXPECT_TRUE(section->rows.front().isEnabled);
        }
    }
    // No colour map of the mode yet: nothing to show.
    auto input = inputFor(tree, music);
    input.paint = MapPaint{tree, ColorMode::lastModified, content, nullptr, false};
    EXPECT_FALSE(InspectorContent::makeColorMode(input));
}

// The title depends on the calendar day, not on the hours between. From 9:41 to 15:00 on one day
// shows the time; 9:41 the day before, just over 29 hours earlier, shows the date.
TEST(InspectorContent, ChangeTitleUsesTheTimeOnTheSameDay) {
    const TextLocale locale = TextLocale::enUS();
    // All dates are made with the locale's own calendar, so the test and the title agree on where
    // a day begins.
    const sablemere::Date to = locale.calendar.date({2026, 3, 12, 15, 0, 0});
    struct Case {
        sablemere::Date from;
        const char* title;
    };
    for (const auto& c : {Case{locale.calendar.date({2026, 3, 12, 9, 41, 0}), "Since 9:41 AM"},
                          Case{locale.calendar.date({2026, 3, 11, 9, 41, 0}), "Since Mar 11"}}) {
        auto input = inputFor(fixtureTree(), std::nullopt);
        input.comparison = std::make_shared<const sablemere::SnapshotComparison>(
            comparison(c.from, to, {{"", 10}}, {{"", 20}}));
        EXPECT_EQ(InspectorContent::makeChanges(input)->title, c.title);
    }
}

TEST(InspectorContent, ChangeSectionListsWhereItGrewAndWhatTheButtonMayDo) {
    auto input = inputFor(fixtureTree(), std::nullopt);
    input.comparison = grewComparison();
    // The pointer rests on this place elsewhere in the window, and the row with the same path must
    // be marked as revealed.
    input.hoveredGrowthPlace = "/test/Music";
    const auto changes = InspectorContent::makeChanges(input);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->label.plainText(TextLocale::enUS()), ChangeLabel(changes->change, ChangeLabel::Style::worded).plainText(TextLocale::enUS()));
    EXPECT_EQ(changes->focusPath, "/test");
    // Places come in order of growth: Music 3,000, Deep 500, Gone 50.
    ASSERT_EQ(changes->grewMost.size(), 3u);
    EXPECT_EQ(changes->grewMost[0].change.path, "/test/Music");
    EXPECT_EQ(changes->grewMost[0].node, music);
    EXPECT_TRUE(changes->grewMost[0].isRevealed);
    EXPECT_EQ(changes->grewMost[0].help, "/test/Music");
    EXPECT_EQ(changes->grewMost[1].node, deep);
    // A place that is not in the tree on screen has no node, so its button is disabled.
    EXPECT_EQ(changes->grewMost[2].change.path, "/test/Gone");
    EXPECT_FALSE(changes->grewMost[2].node);
    EXPECT_FALSE(changes->grewMost[2].isRevealed);
    // The sentence about the largest change is for comparisons in which nothing grew, so it must
    // be missing here.
    EXPECT_FALSE(changes->largest);

    struct Case {
        bool showsChanges, searchOpen, compact, enabled;
    };
    // The button is off while changes are already shown, unless the folder search is open, since
    // there is then still something to switch back to. A compact layout turns it off too.
    for (const auto& c : {Case{false, false, false, true}, Case{true, false, false, false}, Case{true, true, false, true},
                          Case{false, false, true, false}}) {
        // The same input is used in every round, so all three fields are set each time and nothing
        // is left over from the case before.
        input.showsChanges = c.showsChanges;
        input.isFolderSearchOpen = c.searchOpen;
        input.isCompactLayout = c.compact;
        EXPECT_EQ(InspectorContent::makeChanges(input)->showChangesEnabled, c.enabled)
            << c.showsChanges << c.searchOpen << c.compact;
    }
}

TEST(InspectorContent, ChangeSectionNamesTheLargestChangeWhenNothingGrew) {
    auto input = inputFor(fixtureTree(), std::nullopt);
    // The root shrinks by 6,000 bytes and Music by 3,000. With no growth to list, the section
    // names the place with the largest change instead.
    input.comparison = std::make_shared<const sablemere::SnapshotComparison>(comparison(
        sablemere::Date{700'000'000}, sablemere::Date{800'000'000}, {{"", 9'000}, {"Music", 4'000}}, {{"", 3'000}, {"Music", 1'000}}));
    const auto changes = InspectorContent::makeChanges(input);
    ASSERT_TRUE(changes);
    EXPECT_TRUE(changes->grewMost.empty());
    ASSERT_TRUE(changes->largest);
    EXPECT_TRUE(changes->largest->starts_with("Most in Music")) << *changes->largest;
    EXPECT_TRUE(changes->largest->ends_with(").")) << *changes->largest;
}

// Snapshots keep folders of 10 MB and more: Music, on screen but missing from the later snapshot, was called gone,
// and Deep, missing from the earlier one, new. New only when the later scan read it as made after the earlier
// one; gone only when it is not on disk.
TEST(InspectorContent, AFolderMissingFromOneSnapshotIsNewOrGoneOnlyWhenKnown) {
    using namespace sablemere::analysisfixture;
    const sablemere::Date from{700'000'000};
    Options earlier = at(from);
    // The later options are derived from these, so the root path must be set first for both
    // snapshots to share it.
    earlier.rootPath = "/test";
    Options later = at(sablemere::Date{800'000'000}, earlier);
    later.colors = true;
    const std::vector<Item> before{{"", 9'000}, {"Music", 4'000}};
    const std::vector<Item> after{{"", 3'000}, {"Deep", 1'000}, {"Deep/Inner", 900}};
    const auto crossed = std::make_shared<const sablemere::SnapshotComparison>(snapshot(before, earlier), snapshot(after, later));
    // The birth date is added after crossed was built, so crossed knows nothing of it. Just the
    // comparison made on the next line sees that Deep was created 60 seconds after the earlier
    // scan.
    later.created = {{"Deep", from.addingSeconds(60)}};
    auto known = sablemere::SnapshotComparison(snapshot(before, earlier), snapshot(after, later));
    // The disk as the model looks at it: Music is no longer there.
    class NothingOnDisk final : public sablemere::DirectoryLister {
    public:
        // Calls that return a descriptor or a length report failure as a negative error number,
        // while those that return a status give the positive one. A new override must keep to the
        // form its kind of call uses.
        int openDirectory(int, const char*) const override { return -ENOENT; }
        void closeDirectory(int) const override {}
        long readEntries(int, char*, std::size_t) const override { return -ENOENT; }
        int statEntry(int, const char*, sablemere::EntryStatus&) const override { return ENOENT; }
        int statDescriptor(int, sablemere::EntryStatus&) const override { return ENOENT; }
        int readSmallFile(int, const char*, std::size_t, std::string&) const override { return ENOENT; }
    };
    // Settling changes the comparison, so it has to happen before the object is moved into a
    // pointer to const.
    known.settleThresholdCrossings(NothingOnDisk());
    const auto settled = std::make_shared<const sablemere::SnapshotComparison>(std::move(known));
    struct Case {
        std::shared_ptr<const sablemere::SnapshotComparison> compared;
        NodeID node;
        const char* label;
    };
    // Before settling, the labels speak just of the 10 MB limit being crossed. Afterwards Deep is
    // new by its birth date and Music is gone as the disk has no such folder. Inner has no birth
    // date of its own and is new because Deep above it is.
    for (const auto& c : {Case{crossed, deep, "grew past 10 MB \u00B7 \u25B2 1.00 KB"},
                          Case{crossed, inner, "grew past 10 MB \u00B7 \u25B2 900 B"},
                          Case{crossed, music, "under 10 MB now \u00B7 \u25BC 4.00 KB"},
                          Case{settled, deep, "new \u00B7 \u25B2 1.00 KB"},
                          Case{settled, inner, "new \u00B7 \u25B2 900 B"},
                          Case{settled, music, "gone \u00B7 \u25BC 4.00 KB"}}) {
        auto input = inputFor(fixtureTree(), c.node);
        input.comparison = c.compared;
        const auto changes = InspectorContent::makeChanges(input);
        ASSERT_TRUE(changes);
        EXPECT_EQ(changes->label.plainText(TextLocale::enUS()), c.label);
    }
}

// A snapshot made before folders' own blocks were counted, compared with a later one: part of the change is that
// space, which the inspector says as the changes table does; two snapshots alike in that say nothing.
TEST(InspectorContent, AComparisonAcrossTheCountOfFoldersOwnBlocksSaysSo) {
    using namespace sablemere::analysisfixture;
    Options before = at(sablemere::Date{700'000'000});
    before.rootPath = "/test";
    Options after = at(sablemere::Date{800'000'000}, before);
    after.countsFolderBlocks = true;
    // Both snapshots hold the same sizes, so the note can come from nothing but the difference in
    // how they were counted.
    const std::vector<Item> items{{"", 9'000}, {"Music", 4'000}};
    struct Case {
        bool earlierCounts;
        bool laterCounts;
        bool noted;
    };
    // The note is expected when exactly one side counts folders' own blocks, whichever side that
    // is.
    for (const auto& c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false},
                          Case{false, false, false}}) {
        before.countsFolderBlocks = c.earlierCounts;
        after.countsFolderBlocks = c.laterCounts;
        // The count affects the whole snapshot, so the note must appear for a folder below the
        // root as well.
        for (const NodeID node : {NodeID::root, music}) {
            auto input = inputFor(fixtureTree(), node);
            input.comparison = std::make_shared<const sablemere::SnapshotComparison>(snapshot(items, before),
                                                                                     snapshot(items, after));
            const auto changes = InspectorContent::makeChanges(input);
            ASSERT_TRUE(changes);
            EXPECT_EQ(changes->folderBlocks,
                      c.noted ? std::optional<std::string>(
                                    "One of the snapshots left out the space that folders themselves take.")
                              : std::nullopt)
                << c.earlierCounts << c.laterCounts << node.rawValue;
        }
    }
}

TEST(InspectorContent, UnreadableSectionCountsIssuesOrSumsUpASavedScan) {
    auto rows = std::vector<Row>{folder(-1, "test")};
    // The files get IDs 1 to 1,234, so an issue can be put on each. A number above a thousand also
    // checks the grouping comma in the text.
    for (int i = 0; i < 1'234; ++i) rows.push_back(file(0, "f" + std::to_string(i), 1));
    auto many = makeTree(rows);
    // A finished tree can't be changed, so this copies its columns, adds the issues and builds a
    // second tree. Count must not exceed the number of files, or an issue would point to a node
    // that isn't there.
    auto columnsWithIssues = [](std::shared_ptr<const sablemere::ScanTree> tree, int count) {
        sablemere::ScanTree::Columns c{tree->rootURL(), {}, tree->rests(), tree->coverage(), tree->names(),
                                       tree->parents(), tree->kinds(), tree->nodeFlags(), tree->allocated(),
                                       tree->logical(), tree->modifiedSeconds(), tree->createdSeconds(),
                                       tree->oldestSeconds(), tree->finderHidden(), tree->fileIDs(), tree->childStart(),
                                       tree->orderedChildren(), {}};
        for (int i = 0; i < count; ++i) {
            c.issues.push_back(sablemere::ScanIssue{NodeID{i + 1}, sablemere::IssueKind::permissionDenied, 13, "denied"});
            // Node i + 1 is mapped to the position of its first issue, so this must stay in step
            // with the order in which issues are added.
            c.firstIssueByNode[i + 1] = i;
        }
        return std::make_shared<const sablemere::ScanTree>(std::move(c));
    };
    const auto plural = InspectorContent::makeUnreadable(inputFor(columnsWithIssues(many, 1'234), std::nullopt));
    ASSERT_TRUE(plural);
    EXPECT_EQ(plural->text, "1,234 items couldn't be read, so the sizes of the folders above them are lower bounds.");
    EXPECT_TRUE(plural->showsIssuesButton);
    EXPECT_FALSE(plural->showsHelp);
    const auto single = InspectorContent::makeUnreadable(inputFor(columnsWithIssues(many, 1), std::nullopt));
    EXPECT_EQ(single->text, "1 item couldn't be read, so the sizes of the folders above it are lower bounds.");
    // The issue belongs to this very file, but the section tells of folders above unread items and
    // so isn't shown for the file itself.
    EXPECT_FALSE(InspectorContent::makeUnreadable(inputFor(columnsWithIssues(many, 1), NodeID{1})));

    auto saved = inputFor(many, std::nullopt);
    // Without issues in the tree and without a saved scan there is nothing to report. The same
    // tree gets a section below once it counts as a saved one with three known issues.
    EXPECT_FALSE(InspectorContent::makeUnreadable(saved));
    saved.isFromSnapshot = true;
    saved.readIssues = ResultState::ReadIssues{ResultState::ReadIssues::Kind::counted, 3, false};
    auto shortForm = InspectorContent::makeUnreadable(saved);
    ASSERT_TRUE(shortForm);
    EXPECT_FALSE(shortForm->isFull);
    EXPECT_TRUE(shortForm->rescanEnabled);
    saved.scanRuns = true;
    EXPECT_FALSE(InspectorContent::makeUnreadable(saved)->rescanEnabled);
    // This is put back so that the next check fails for one reason alone, the missing source.
    saved.scanRuns = false;
    saved.hasSource = false;
    EXPECT_FALSE(InspectorContent::makeUnreadable(saved)->rescanEnabled);
}

TEST(InspectorContent, ForecastHelpLeavesOutWhatLinuxDoesNotDo) {
    auto input = inputFor(fixtureTree(), std::nullopt);
    // The values are the first and last date, the available bytes and the bytes per day. At 1 GB a
    // day, 100 GB would last 100 days.
    input.forecast = sablemere::SpaceForecast{sablemere::Date{790'000'000}, sablemere::Date{800'000'000}, 100 * GB, 1e9};
    const auto forecast = InspectorContent::makeForecast(input);
    ASSERT_TRUE(forecast);
    // The sentence is checked just for being there, while the help text is pinned word for word.
    EXPECT_FALSE(forecast->sentence.empty());
    EXPECT_EQ(forecast->help, "The pace of the volume's available space over its recent days, one-off jumps left out, "
                              "as on the start screen.");
}

TEST(SeveralItemsContent, CountsPlacesAndItems) {
    const auto tree = fixtureTree();
    const auto twoSongs = SeveralItemsContent::make(*tree, {mp3, NodeID{3}}, TextLocale::enUS());
    EXPECT_EQ(twoSongs.title, "2 Items");
    EXPECT_EQ(twoSongs.place, "in “Music”");
    EXPECT_EQ(twoSongs.rows.size(), 2u);
    EXPECT_FALSE(twoSongs.more);
    EXPECT_EQ(twoSongs.revealTitle, "Show 2 Items in File Manager");

    // The three items lie in Music, Deep and Inner. With more than one parent the place becomes a
    // count of folders.
    const auto threeFolders = SeveralItemsContent::make(*tree, {mp3, NodeID{7}, NodeID{8}}, TextLocale::enUS());
    EXPECT_EQ(threeFolders.place, "in 3 folders");

    // A folder and a file inside it: the file counts twice, as the selection holds it twice.
    const auto nested = SeveralItemsContent::make(*tree, {music, mp3}, TextLocale::enUS());
    // Music's 4,000 bytes already include the 3,000 of a.mp3, so the total of 7,000 is the sum of
    // the rows listed, not the space they take together.
    EXPECT_EQ(nested.totalBytes, 4'000 + 3'000);
    EXPECT_EQ(nested.total, "7.00 KB");
    // The root has no parent and names no folder.
    EXPECT_EQ(SeveralItemsContent::make(*tree, {NodeID::root, music}, TextLocale::enUS()).place, "in “test”");

    std::vector<Row> rows{folder(-1, "t")};
    // Nine files of a quarter of INT64_MAX add up to more than twice what the type can hold, so
    // the total must stop at INT64_MAX.
    for (int i = 0; i < 9; ++i) rows.push_back(file(0, "f" + std::to_string(i), INT64_MAX / 4));
    const auto wide = makeTree(rows);
    std::vector<NodeID> nine, eight;
    for (int i = 1; i <= 9; ++i) nine.push_back(NodeID{i});
    // Eight items fill the rows exactly. The ninth is the first to be folded into "and 1 more".
    eight.assign(nine.begin(), nine.end() - 1);
    const auto ofNine = SeveralItemsContent::make(*wide, nine, TextLocale::enUS());
    EXPECT_EQ(ofNine.rows.size(), 8u);
    EXPECT_EQ(ofNine.more, "and 1 more");
    EXPECT_EQ(ofNine.totalBytes, INT64_MAX);
    EXPECT_FALSE(SeveralItemsContent::make(*wide, eight, TextLocale::enUS()).more);
}

TEST(InspectorRailContent, ShowsTheItemOrTheSelection) {
    const auto tree = fixtureTree();
    const auto fileRail = InspectorRailContent::make(inputFor(tree, notes));
    EXPECT_FALSE(fileRail.isSeveral);
    // The rail shows the 1,000 bytes on disk, not the logical 900.
    EXPECT_EQ(fileRail.size, "1.00 KB");
    EXPECT_FALSE(fileRail.change);
    // A single file has no composition, so there are no parts to draw.
    EXPECT_TRUE(fileRail.parts.empty());

    auto folderInput = inputFor(tree, music);
    folderInput.comparison = grewComparison();
    const auto content = std::make_shared<const sablemere::ContentMap>(*tree);
    folderInput.paint = MapPaint{tree, ColorMode::contentType, content, nullptr, false};
    const auto folderRail = InspectorRailContent::make(folderInput);
    ASSERT_TRUE(folderRail.change);
    // Music went from 1,000 to 4,000 bytes, so the badge carries the difference.
    EXPECT_EQ(folderRail.change->bytes, 3'000);
    EXPECT_EQ(folderRail.changePath, "/test/Music");
    EXPECT_FALSE(folderRail.parts.empty());

    // A place only one scan read shows no badge.
    folderInput.node = deep;
    // Deep is in the later snapshot and not in the earlier one, so how much it changed may not be
    // known.
    folderInput.comparison = std::make_shared<const sablemere::SnapshotComparison>(comparison(
        sablemere::Date{700'000'000}, sablemere::Date{800'000'000}, {{"", 10}}, {{"", 20}, {"Deep", 10}}));
    // The expected result is read from the comparison itself: a badge is due exactly when the
    // change is not marked unknown.
    EXPECT_EQ(InspectorRailContent::make(folderInput).change.has_value(),
              !folderInput.comparison->change("Deep").unknown.has_value());

    auto several = inputFor(tree, std::nullopt);
    // The three files take 3,000, 1,000 and 1,000 bytes, which gives the 5.00 KB below. A filled
    // items list is what turns the rail to its form for several.
    several.items = {mp3, NodeID{3}, notes};
    const auto severalRail = InspectorRailContent::make(several);
    EXPECT_TRUE(severalRail.isSeveral);
    EXPECT_EQ(severalRail.count, "3 items");
    EXPECT_EQ(severalRail.total, "5.00 KB");
}

// The bar is 80 points high, and each part gives up one point for a gap. Bytes of 3 and 1 take 60
// and 20 points, which leaves 59 and 19.
TEST(InspectorRailContent, PartHeightsLeaveAPointForEachGap) {
    const auto part = [](std::int64_t bytes) { return PaintPart{ColorGroup::hidden(), bytes, {}}; };
    EXPECT_EQ(InspectorRailContent::partHeights({part(3), part(1)}), (std::vector<double>{59, 19}));
    // The small part would get about 0.08 points, less than the gap. Its height stops at 0 instead
    // of going negative.
    EXPECT_EQ(InspectorRailContent::partHeights({part(1'000), part(1)}), (std::vector<double>{80.0 * 1000 / 1001 - 1, 0}));
    // The sum of the two is held at INT64_MAX, so each part counts as the whole bar and gets 80 -
    // 1 = 79 points.
    EXPECT_EQ(InspectorRailContent::partHeights({part(INT64_MAX), part(INT64_MAX)}), (std::vector<double>{79, 79}));
}

// Puts the shared tree into the application model before each test, so the tests read their input
// the way the window does. The tree is kept as a member to check that the input refers to the same
// object.
class InspectorInputTest : public testing::AppModelTest {
protected:
    InspectorInputTest() {
        tree = fixtureTree();
        ResultState state;
        state.tree = tree;
        model().showResult(state, nullptr, nullptr);
    }
    std::shared_ptr<const sablemere::ScanTree> tree;
};

// Moves from the open folder to one selected item and then to several. The input describes the
// model at one moment, so it has to be read again after every change.
TEST_F(InspectorInputTest, ReadsTheSelectionOrTheFolderOnScreen) {
    model().navigator().open(music);
    auto input = InspectorInput::from(model(), model().resultState(), false);
    EXPECT_EQ(input.tree, tree);
    EXPECT_EQ(input.node, music);
    EXPECT_FALSE(input.hasCommandSelection);
    EXPECT_TRUE(input.items.empty());

    model().navigator().setSelection(mp3);
    input = InspectorInput::from(model(), model().resultState(), false);
    EXPECT_EQ(input.node, mp3);
    EXPECT_TRUE(input.hasCommandSelection);
    EXPECT_EQ(InspectorContent::make(input).header.title, "a.mp3");

    model().navigator().setSelectedItems({mp3, NodeID{3}});
    input = InspectorInput::from(model(), model().resultState(), false);
    EXPECT_EQ(input.items.size(), 2u);
}

TEST_F(InspectorInputTest, WithoutATreeOnScreenTheResultsTreeIsReadAtItsRoot) {
    // Deep has ID 4, which the two-node tree below doesn't have. The node must fall back to the
    // root instead of keeping the ID from the earlier tree.
    model().navigator().open(deep);
    model().showResult(std::nullopt, nullptr, nullptr);
    ResultState other;
    other.tree = makeTree({folder(-1, "other"), file(0, "f", 1)});
    // The model has no tree left, so the input has to take it from the result passed as the second
    // argument.
    const auto input = InspectorInput::from(model(), &other, false);
    EXPECT_EQ(input.tree, other.tree);
    EXPECT_EQ(input.node, NodeID::root);
}

// Whatever kept a size from being read, the inspector shows it as a lower bound or as unknown, and a share of
// a root that is a lower bound is one of the measured sizes.
TEST(InspectorContent, SizesNotReadAreLowerBoundsOrUnknown) {
    const sablemere::testing::UnreadSizesTree unread;
    struct Case {
        NodeID node;
        const char* size;
        const char* caption;
    };
    // Shares are taken of the 6 MB measured: 4 of 6 is 66.7% and 2 of 6 is 33.3%. An item with
    // nothing measured gets no percentage, whether its size reads as a lower bound of 0, as
    // unknown or as a dash.
    const Case cases[] = {
        {NodeID::root, "\u2265 6.00 MB", "scanned"},
        {unread.deep, "\u2265 4.00 MB", "66.7% of measured sizes in \u201cHome\u201d"},
        {unread.whole, "2.00 MB", "33.3% of measured sizes in \u201cHome\u201d"},
        {unread.nox, "\u2265 0 B", "Share unknown"},
        {unread.child, "Unknown", "Share unknown"},
        {unread.closed, "\u2014", "Share unknown"},
    };
    for (const Case& c : cases) {
        const auto sizes = InspectorContent::makeSizes(inputFor(unread.tree, c.node));
        EXPECT_EQ(sizes.size, c.size) << c.node.rawValue;
        EXPECT_EQ(sizes.caption, c.caption) << c.node.rawValue;
    }
    // The total of several items holds a lower bound when one of them is.
    EXPECT_EQ(SeveralItemsContent::make(*unread.tree, {unread.whole, unread.deep}, TextLocale::enUS()).total,
              "\u2265 6.00 MB");
    // Both sizes here are exact, 2 MB and 1 MB, so the total carries no sign for a lower bound.
    EXPECT_EQ(SeveralItemsContent::make(*unread.tree, {unread.whole, unread.notes}, TextLocale::enUS()).total, "3.00 MB");
}

}  // namespace
}  // namespace ferrowind
