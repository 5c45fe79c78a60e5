// Sizes, status words and explanations, kind and issue names over the shared fixture tree.
#include <QLocale>
#include <gtest/gtest.h>

#include "Ferrowind/Results/KindText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Results/StatusText.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/ItemFixtureTree.hpp"

using namespace ferrowind;
using sablemere::IssueKind;
using sablemere::NodeFlags;
using sablemere::NodeKind;
using sablemere::testing::ItemFixtureTree;

namespace {

class ItemText : public ::testing::Test {
protected:
    // SizeTextsTellWhatIsUncertain ends with a German default locale, so each test has to set its
    // own before it formats anything.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

const NodeFlags none{};
const NodeFlags unread = NodeFlags::contentsUnread;
const NodeFlags unknown = NodeFlags::allocatedUnknown;
// Both sizes are marked here, the allocated and the logical one. Rows that set just one of the two
// flags show which text reads which size.
const NodeFlags lowerBound = NodeFlags::allocatedLowerBound | NodeFlags::logicalLowerBound;

}  // namespace

// The same bytes and flags go through three functions. The first two judge certainty by the
// allocated flags, the third by the logical ones: with only allocatedLowerBound set, 2,000,000
// bytes read "≥ 2.00 MB" and "at least 2.00 MB", but plain "2.00 MB" as a share.
TEST_F(ItemText, SizeTextsTellWhatIsUncertain) {
    struct Case {
        std::int64_t bytes;
        NodeFlags flags;
        NodeKind kind;
        std::string size, sizeOrStatus, share;
    };
    // A mount point hides its size whatever the flags say, and an unknown size wins over a lower
    // bound. Zero bytes differ by cause: an unread folder says "Not read", while one that was read
    // but holds something unmeasured says "at least 0 B". Units step by 1000, so 1,234,567 gives
    // 1.23 MB, and a negative size is shown as 0 B.
    const Case cases[] = {
        {1'234'567, none, NodeKind::file, "1.23 MB", "1.23 MB", "1.23 MB"},
        {999, none, NodeKind::file, "999 B", "999 B", "999 B"},
        {-5, none, NodeKind::file, "0 B", "0 B", "0 B"},
        {5'000, none, NodeKind::mountPoint, "\u2014", "Not scanned", "\u2014"},
        {0, unread, NodeKind::directory, "\u2014", "Not read", "Not read"},
        {2'000'000, unread, NodeKind::directory, "\u2265 2.00 MB", "at least 2.00 MB", "at least 2.00 MB"},
        {2'000'000, unknown | unread, NodeKind::file, "Unknown", "Unknown size", "at least 2.00 MB"},
        {2'000'000, NodeFlags::logicalUnknown, NodeKind::file, "2.00 MB", "2.00 MB", "Unknown"},
        // A folder read, but something inside it not: its size is a lower bound all the same.
        {2'000'000, lowerBound, NodeKind::directory, "\u2265 2.00 MB", "at least 2.00 MB", "at least 2.00 MB"},
        {0, lowerBound, NodeKind::directory, "\u2265 0 B", "at least 0 B", "at least 0 B"},
        {0, lowerBound | NodeFlags::stillScanning, NodeKind::directory, "\u2265 0 B", "at least 0 B", "at least 0 B"},
        {2'000'000, NodeFlags::allocatedLowerBound, NodeKind::directory, "\u2265 2.00 MB", "at least 2.00 MB",
         "2.00 MB"},
        {2'000'000, NodeFlags::logicalLowerBound, NodeKind::directory, "2.00 MB", "2.00 MB", "at least 2.00 MB"},
        // An item the file system would not measure, as a scan leaves it.
        {0, unknown | NodeFlags::logicalUnknown | lowerBound | NodeFlags::readFailed, NodeKind::other, "Unknown",
         "Unknown size", "Unknown"},
        {5'000, lowerBound, NodeKind::mountPoint, "\u2014", "Not scanned", "\u2014"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sizeText(c.bytes, c.flags, c.kind), c.size) << c.bytes;
        EXPECT_EQ(sizeOrStatusText(c.bytes, c.flags, c.kind), c.sizeOrStatus) << c.bytes;
        EXPECT_EQ(shareSizeText(c.bytes, c.flags, c.kind), c.share) << c.bytes;
    }
    // The current locale's decimal separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The decimal separator follows the locale at the time of the call, so a text formatted
    // earlier doesn't change along with it.
    EXPECT_EQ(sizeText(1'234'567, none, NodeKind::file), "1,23 MB");
}

TEST_F(ItemText, StatusWordsFirstMatchWins) {
    struct Case {
        NodeFlags flags;
        NodeKind kind;
        std::optional<IssueKind> issue;
        bool coveredRoot;
        std::string word;
    };
    // Rows set several conditions at once to fix their order. An issue beats a partly covered
    // root, which beats scanning; scanning and an unknown size both beat unread contents; and
    // unread contents beat the plain word for the kind, so an unread package is "Not scanned" and
    // a read one "Package". A lower bound alone has no word of its own.
    const Case cases[] = {
        {none, NodeKind::file, std::nullopt, false, ""},
        {NodeFlags::stillScanning, NodeKind::directory, IssueKind::notFound, true, "Disappeared during scan"},
        {NodeFlags::stillScanning, NodeKind::directory, std::nullopt, true, "Partly read"},
        {unread, NodeKind::mountPoint, std::nullopt, false, "Other volume, not scanned"},
        {NodeFlags::stillScanning | unread, NodeKind::directory, std::nullopt, false, "Scanning\u2026"},
        {unknown | unread, NodeKind::file, std::nullopt, false, "Size unknown"},
        {unread, NodeKind::package, std::nullopt, false, "Not scanned"},
        {none, NodeKind::package, std::nullopt, false, "Package"},
        {none, NodeKind::alias, std::nullopt, false, "Alias, not followed"},
        {none, NodeKind::symlink, std::nullopt, false, "Link, not followed"},
        {NodeFlags::allocatedLowerBound, NodeKind::directory, std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusShortText(c.flags, c.kind, c.issue, c.coveredRoot), c.word) << c.word;
    }
}

TEST_F(ItemText, StatusExplanationsOverTheFixture) {
    const ItemFixtureTree f("/home/ann");
    const auto& tree = *f.tree;
    struct Case {
        sablemere::NodeID node;
        std::optional<std::string> text;
    };
    // An ordinary file has no explanation at all, which is nullopt and not an empty text. The
    // denied folders get their advice from the error code and the place together, so moving one of
    // them in the fixture can change the text expected here.
    const Case cases[] = {
        {f.report, std::nullopt},
        // Code 1 under Documents and code 13 anywhere: the advice names the missing permission.
        // The system's message ends as a sentence before the advice.
        {f.privateFolder, "Access denied: Operation not permitted. Read permission on it would let Ferrowind read it."},
        {f.locked, "Access denied: Permission denied. No setting overrides these file permissions."},
        {f.link, "Symbolic link. Its target isn't followed or counted."},
        {f.alias, "Alias. Its target isn't followed or counted."},
        {f.mount, "Another volume is mounted here. It isn't part of this scan; scan it as a separate source."},
        {f.scanning, "This folder is still being scanned, so its size is a lower bound for now."},
        {f.unknownSize, "The file system didn't report an allocated size for this item, so it isn't counted."},
        {f.documents, "Some items inside couldn't be measured, so this total is a lower bound."},
    };
    // The home folder is passed in and not taken from the environment, so the outcome doesn't
    // depend on who runs the test. The call after this loop changes only that argument and gets
    // other advice for the same folder.
    for (const auto& c : cases) {
        EXPECT_EQ(statusExplanation(c.node, tree, f.home), c.text) << tree.name(c.node);
    }

    // Denied outside the home folder: closed to everyone.
    EXPECT_EQ(statusExplanation(f.privateFolder, tree, "/home/bob"),
              "Access denied: Operation not permitted. Linux keeps it closed to every app; no setting opens it.");
}

// The shared fixture's messages end without punctuation and get a full stop added. These two end
// in a full stop and a question mark, so adding one would give ".." or "?.".
TEST_F(ItemText, AMessageThatEndsASentenceGetsNoSecondStop) {
    sablemere::TreeBuilder b("ann", NodeKind::directory, 100);
    // Adds a folder under the root and makes it a denied one. The id that append returns is needed
    // for both calls after it, and the builder is captured by reference so that the folders land
    // in the tree finished below.
    const auto folder = [&](std::string_view name, std::string message) {
        const auto made = b.append(sablemere::NodeID::root, name, NodeKind::directory, 0, 0, std::nullopt, std::nullopt,
                                   std::nullopt, false);
        b.markContentsUnread(made);
        // Code 13 selects the closing advice and the message supplies only the middle, which is
        // why both expected texts end alike although their messages differ.
        b.recordIssue(made, IssueKind::permissionDenied, 13, std::move(message));
        return made;
    };
    const auto stopped = folder("stopped", "The folder can't be read.");
    const auto asked = folder("asked", "Who may read it?");
    // The folders have to be in place before this call turns the builder into a tree. The ids
    // handed out earlier are then used on the finished tree unchanged.
    const auto tree = b.finish(sablemere::FileURL::directory("/home/ann"), sablemere::ScanCoverage::whole(), true);
    EXPECT_EQ(statusExplanation(stopped, *tree, "/home/ann"),
              "Access denied: The folder can't be read. No setting overrides these file permissions.");
    EXPECT_EQ(statusExplanation(asked, *tree, "/home/ann"),
              "Access denied: Who may read it? No setting overrides these file permissions.");
}

TEST_F(ItemText, PartlyReadNamesTheFoldersReadBelow) {
    // Coverage paths are relative to the scanned folder. The explanation shows just the last part
    // of each, so ".var/app/org.example.Maps" appears as "org.example.Maps".
    const ItemFixtureTree f("/home/ann", sablemere::ScanCoverage{{".var/app/org.example.Maps", "Documents"}});
    EXPECT_EQ(statusExplanation(sablemere::NodeID::root, *f.tree, f.home),
              "Partly read: this scan reads only org.example.Maps and Documents here, so this total is what they "
              "hold.");
    // Two steps up from the app's folder lies the one that holds "app". Only covered folders below
    // the item asked about are named, so Documents drops out here while the root names both. Each
    // step is dereferenced unchecked, so the fixture must keep the app at least two levels below
    // the root.
    const auto var = *f.tree->parent(*f.tree->parent(f.app));
    EXPECT_EQ(statusExplanation(var, *f.tree, f.home),
              "Partly read: this scan reads only org.example.Maps here, so this total is what they hold.");
}

TEST_F(ItemText, KindAndIssueNames) {
    const std::pair<NodeKind, std::string> kinds[] = {
        {NodeKind::directory, "Folder"},  {NodeKind::package, "Package"},          {NodeKind::file, "File"},
        {NodeKind::symlink, "Symbolic link"}, {NodeKind::alias, "Alias"}, {NodeKind::mountPoint, "Other volume"},
        {NodeKind::other, "Special file"},
    };
    // displayName is overloaded for item kinds and issue kinds, so the type of the table's first
    // column decides which one is tested.
    for (const auto& [kind, name] : kinds) EXPECT_EQ(displayName(kind), name);

    struct IssueCase {
        IssueKind kind;
        std::string name, rootMessage;
    };
    // The name is the short label of an issue, while rootMessage is a full sentence for the case
    // that the scanned location itself fails. The last two root messages are meant to be equal:
    // metadataUnavailable and other differ only by name.
    const IssueCase issues[] = {
        {IssueKind::permissionDenied, "Access denied",
         "Ferrowind isn't allowed to read this location: its file permissions don't let your user read it."},
        {IssueKind::notFound, "Disappeared during scan", "The location no longer exists."},
        {IssueKind::volumeUnavailable, "Volume unavailable", "The volume is disconnected or isn't responding."},
        {IssueKind::cloudPlaceholder, "Cloud item not downloaded",
         "The location is stored in the cloud and isn't downloaded."},
        {IssueKind::metadataUnavailable, "Metadata unavailable", "The location couldn't be read."},
        {IssueKind::other, "Read error", "The location couldn't be read."},
    };
    for (const auto& c : issues) {
        EXPECT_EQ(displayName(c.kind), c.name);
        // Both texts are checked for each kind, so a new issue kind needs a row with both; this
        // table is written by hand and doesn't grow with allIssueKinds.
        EXPECT_EQ(rootMessage(c.kind), c.rootMessage);
    }
}
