/*
 * Checks the texts, symbols and colours of the card for whatever is hovered over, on a tree of
 * nine rows and 1,000 bytes small enough to work out each figure by hand. CardFixture builds the
 * tree, then the content map from it, and puts both into a Card::Input. Card::make turns that
 * input into one case of a variant, which `as` unpacks for the checks. Tests that need an owner, a
 * running scan or unreadable places change the input before they make the card.
 */
#include <gtest/gtest.h>

#include "Ferrowind/Map/HoverCardContent.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

using namespace ferrowind;
using namespace sablemere;
using namespace sablemere::handmade;
using Card = HoverCardContent;

namespace {

const TextLocale english = TextLocale::enUS(Calendar::utc());
// The first mark is for decimals and the second groups thousands, so 66.7 becomes "66,7" and 1204
// becomes "1.204".
const TextLocale comma{NumberLocale{",", "."}, Calendar::utc()};

/// "Films" (600: two films), "shot.jpg" (300), "clip.mp4" (100), an empty folder, a mount point and a
/// package; `coverage` says what the scan read.
struct CardFixture {
    std::shared_ptr<const ScanTree> tree;
    std::shared_ptr<const ContentMap> content;

    explicit CardFixture(ScanCoverage coverage = ScanCoverage::whole()) {
        Row mount = file(0, "Volume", 0);
        mount.kind = NodeKind::mountPoint;
        Row package = folder(0, "Tool.app");
        package.kind = NodeKind::package;
        // A row's place in this list is its NodeID and the first argument names its parent. A row
        // inserted in the middle shifts the ids used in the tests: 2 is a.mp4, 4 shot.jpg, 6
        // Empty, 7 the mount point and 8 the package.
        tree = makeTree({folder(-1, "root"), folder(0, "Films"), file(1, "a.mp4", 400), file(1, "b.mp4", 200),
                         file(0, "shot.jpg", 300), file(0, "clip.mp4", 100), folder(0, "Empty"), mount, package},
                        true, nullptr, std::move(coverage));
        // Must follow makeTree, since `tree` is null until then.
        content = std::make_shared<ContentMap>(*tree);
    }
    Card::Input input(std::optional<HoverTarget> hover, NodeID root = NodeID::root, const TextLocale& locale = english) const {
        Card::Input in;
        in.tree = tree;
        in.root = root;
        in.rootName = "Home";
        in.hover = std::move(hover);
        // Colouring by content type needs the content map alone, so the colour map stays null.
        in.paint = MapPaint{tree, ColorMode::contentType, content, nullptr, false};
        in.locale = locale;
        return in;
    }
    Card make(std::optional<HoverTarget> hover, NodeID root = NodeID::root, const TextLocale& locale = english) const {
        return Card::make(input(std::move(hover), root, locale));
    }
};

// The reference points into `card`. Callers that pass a temporary must copy the result, as `const
// auto` does, or use it within the same expression. A card of another case throws, which fails the
// test with a message instead of reading through a null pointer.
template <typename Case> const Case& as(const Card& card) {
    const Case* value = std::get_if<Case>(&card.value);
    if (!value) throw std::logic_error("another case of the card");
    return *value;
}

}  // namespace

TEST(HoverCardContent, NoHoverOrAStaleNodeShowsTheHint) {
    const CardFixture f;
    // The tree has nine rows, so id 500 is out of range and has to give the same card as no hover
    // at all.
    for (const auto& hover : {std::optional<HoverTarget>{}, std::optional(HoverTarget::node(NodeID{500}))}) {
        EXPECT_EQ(as<Card::Hint>(f.make(hover)).text, "Hover over a segment to see its size and path.");
    }
}

TEST(HoverCardContent, Nodes) {
    const CardFixture f;
    const auto film = as<Card::Node>(f.make(HoverTarget::node(NodeID{2})));
    EXPECT_EQ(film.name, "a.mp4");
    EXPECT_EQ(film.size, "400 B");
    // 400 of the root's 1,000 bytes.
    EXPECT_EQ(film.share, "40.0% of this folder");
    EXPECT_EQ(film.detail, "Video");
    EXPECT_EQ(film.swatch, MapPaint::categoryColor(ContentCategory::video, 0, false));
    EXPECT_EQ(film.path, "/test/Films/a.mp4");
    EXPECT_EQ(film.action, "Click to select");
    EXPECT_FALSE(film.change);
    // The share is measured against the folder shown as root, not the whole tree: with Films as
    // root it is 400 of 600 bytes.
    EXPECT_EQ(as<Card::Node>(f.make(HoverTarget::node(NodeID{2}), NodeID{1}, comma)).share, "66,7% of this folder");

    const auto folder = as<Card::Node>(f.make(HoverTarget::node(NodeID{1})));
    EXPECT_EQ(folder.action, "Click to open");
    EXPECT_EQ(folder.detail, "Video");
    // A package is built like a folder here, yet it is offered for selection like a file.
    EXPECT_EQ(as<Card::Node>(f.make(HoverTarget::node(NodeID{8}))).action, "Click to select");
    EXPECT_EQ(as<Card::Node>(f.make(HoverTarget::node(NodeID::root))).detail, "Video");
    // Without bytes no category can lead, so the empty folder gets the text for mixed content.
    EXPECT_EQ(as<Card::Node>(f.make(HoverTarget::node(NodeID{6}))).detail, "Mixed content");
    // A mount point and a folder of 0 bytes as the root: no percent.
    EXPECT_EQ(as<Card::Node>(f.make(HoverTarget::node(NodeID{7}))).share, "\u2014 of this folder");
    EXPECT_EQ(as<Card::Node>(f.make(HoverTarget::node(NodeID{6}), NodeID{6})).share, "\u2014 of this folder");
    // The owner joins the content line.
    auto in = f.input(HoverTarget::node(NodeID{4}));
    in.ownerText = [](NodeID) { return std::optional<std::string>("belongs to Viewer"); };
    EXPECT_EQ(as<Card::Node>(Card::make(in)).detail, "Photos & Design · belongs to Viewer");
}

TEST(HoverCardContent, SmallObjectsAvailableAndCategories) {
    const CardFixture f;
    // The range leaves out its end: 1207 - 3 = 1,204 items.
    const auto small = as<Card::Labelled>(f.make(HoverTarget::smallObjects(NodeID::root, {3, 1207}, 3'100'000'000)));
    EXPECT_EQ(small.title, "Small objects");
    EXPECT_EQ(small.symbol, Card::Symbol::squareGrid);
    EXPECT_EQ(small.explanation, "1,204 items, 3.10 GB in total. Click to list them.");
    EXPECT_EQ(as<Card::Labelled>(f.make(HoverTarget::smallObjects(NodeID::root, {3, 1207}, 3'100'000'000), NodeID::root, comma))
                  .explanation,
              "1.204 items, 3,10 GB in total. Click to list them.");

    const auto available = as<Card::Labelled>(f.make(HoverTarget::available(2'000'000)));
    EXPECT_EQ(available.title, "Available: 2.00 MB");
    EXPECT_EQ(available.explanation, "Space the volume reports as available. Subvolumes of one btrfs file system share it.");

    // 400 + 200 + 100 bytes of video, gathered from Films and from the root itself, out of 1,000.
    const auto video = as<Card::Category>(f.make(HoverTarget::category(ColorGroup::content(ContentCategory::video))));
    EXPECT_EQ(video.title, "Video");
    EXPECT_EQ(video.size, "700 B");
    EXPECT_EQ(video.share, "70.0% of this folder");
    EXPECT_EQ(video.explanation, "The map shows where it is. The category is guessed from names, so a file without a "
                                 "telling name counts as Other.");
    // A category without files still gets a full card. The total isn't zero, so its share is a
    // real 0.0% and not a dash.
    const auto music = as<Card::Category>(f.make(HoverTarget::category(ColorGroup::content(ContentCategory::music))));
    EXPECT_EQ(music.size, "0 B");
    EXPECT_EQ(music.share, "0.0% of this folder");
}

TEST(HoverCardContent, UnaccountedSpace) {
    InaccessibleSummary unreadable;
    unreadable.groups.push_back({InaccessibleArea::noPermission, 3, {"/srv/a", "/srv/b"}});
    struct Case {
        bool scanning, partial, unreadable;
        Card::Symbol symbol;
        std::string title;
        std::string explanationStart;
    };
    // A running scan decides the title even when the coverage is partial, as the first row shows;
    // partial coverage changes it only once the scan is over. The lock stands for unreadable
    // places and, after a scan, for folders outside it.
    for (const auto& c : {
             Case{true, true, false, Card::Symbol::questionCircle, "Not scanned yet: 5.00 GB",
                  "Used space of the volume that the scan hasn't reached yet. It shrinks as files are found."},
             Case{true, false, true, Card::Symbol::lockCircle, "Not scanned yet: 5.00 GB", "Not accessible so far: "},
             Case{false, true, false, Card::Symbol::lockCircle, "Outside this scan: 5.00 GB",
                  "Used space of this disk outside the folders this scan reads. Scan the whole disk to see what it is."},
             Case{false, false, false, Card::Symbol::questionCircle, "Not accounted for by the scan: 5.00 GB",
                  "The volume reports more used space than the scanned items add up to: snapshots, other subvolumes, "
                  "file system metadata and items that couldn't be read take space too."},
             Case{false, false, true, Card::Symbol::lockCircle, "Not accounted for by the scan: 5.00 GB",
                  "Includes places Ferrowind wasn't allowed to read: "},
         }) {
        const CardFixture f(c.partial ? ScanCoverage{{"Films"}} : ScanCoverage::whole());
        auto in = f.input(HoverTarget::unaccounted(5'000'000'000));
        in.isScanning = c.scanning;
        if (c.unreadable) in.inaccessible = unreadable;
        const auto card = as<Card::Labelled>(Card::make(in));
        EXPECT_EQ(card.symbol, c.symbol) << c.title;
        EXPECT_EQ(card.title, c.title);
        // Stops the test here when there is no explanation, because the next check dereferences
        // it.
        ASSERT_TRUE(card.explanation);
        // Searching backwards from position 0 can match only at the start. The list of unreadable
        // places that follows some of these openings is left unchecked.
        EXPECT_EQ(card.explanation->rfind(c.explanationStart, 0), 0u) << *card.explanation;
    }
    // The sentence searched for is 38 characters long, so finding it at size - 38 means that the
    // text ends with it.
    EXPECT_EQ(Card::unaccountedExplanation(unreadable, true).find(". The rest shrinks as files are found."),
              Card::unaccountedExplanation(unreadable, true).size() - 38);
    const std::string done = Card::unaccountedExplanation(unreadable, false);
    const std::string ending = ". Snapshots, other subvolumes and file system metadata take space too.";
    EXPECT_TRUE(done.ends_with(ending)) << done;
}

TEST(HoverCardContent, TheCentre) {
    const CardFixture f;
    const auto top = as<Card::Labelled>(f.make(HoverTarget::center()));
    EXPECT_EQ(top.title, "This is the top of the scan");
    EXPECT_TRUE(top.titleIsSecondary);
    // Films lies directly under the root, so going up leads there. The card names it "Home", from
    // `rootName`, and not "root" as the row is called.
    const auto below = as<Card::Labelled>(f.make(HoverTarget::center(), NodeID{1}));
    EXPECT_EQ(below.title, "Go up to \u201cHome\u201d");
    EXPECT_EQ(below.symbol, Card::Symbol::arrowUpCircle);
    EXPECT_FALSE(below.titleIsSecondary);
}
