// The start screen's cards and columns.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Ferrowind/Shell/StartView.hpp"
#include "Ferrowind/Shell/VolumeCard.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "UI/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

// Decimal, to match the expected texts: 500 * GB has to read as "500 GB".
constexpr std::int64_t GB = 1'000'000'000;

// A size left out stays unset, which is not the same as zero: an unknown total gives an empty
// capacity text, a total of 0 gives "0 B available of 0 B".
VolumeEntry volume(std::optional<std::string> type, std::optional<bool> internal, bool startup,
                   std::optional<std::int64_t> total = std::nullopt, std::optional<std::int64_t> available = std::nullopt) {
    VolumeEntry entry;
    entry.url = sablemere::FileURL::directory("/media/ann/Disk");
    entry.name = "Disk";
    entry.fileSystemType = std::move(type);
    entry.isInternal = internal;
    entry.isStartupVolume = startup;
    entry.totalBytes = total;
    entry.availableBytes = available;
    return entry;
}

// Flattens a menu into strings, so one comparison checks order, separators and enabled state
// together. A disabled Scan entry becomes "Scan (off)" and a separator becomes "-".
std::vector<std::string> titles(QMenu& menu) {
    std::vector<std::string> shown;
    for (QAction* action : menu.actions()) {
        shown.push_back(action->isSeparator() ? "-" : action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
    }
    return shown;
}

TEST(VolumeCard, DetailLineNamesWhatIsKnown) {
    struct Case {
        VolumeEntry volume;
        std::string line;
    };
    // An unknown part is dropped together with its dot. The internal flag has three states: true
    // gives "Internal", false gives "External", and unset gives neither word.
    const Case cases[] = {
        {volume("ext4", true, true), "EXT4 · Internal · Startup disk"},
        {volume("vfat", false, false), "VFAT · External"},
        {volume("btrfs", std::nullopt, false), "BTRFS"},
        {volume(std::nullopt, std::nullopt, true), "Startup disk"},
        {volume(std::nullopt, std::nullopt, false), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(VolumeCard::detailLine(c.volume), c.line);
}

TEST(VolumeCard, BarAndCapacityTextFollowTheFigures) {
    struct Case {
        std::optional<std::int64_t> total, available;
        std::optional<double> fraction;
        std::string capacity;
    };
    // The fraction is the used share: (500 - 120) / 500 = 0.76. Free space above the total clamps
    // it to 0.0 while the text still says 700 GB; negative free space clamps it to 1.0 and the
    // text to 0 B. A total of 0 has no fraction, as there is nothing to divide by.
    const Case cases[] = {
        {500 * GB, 120 * GB, 0.76, "120 GB available of 500 GB"},
        {500 * GB, 700 * GB, 0.0, "700 GB available of 500 GB"},
        {500 * GB, -5, 1.0, "0 B available of 500 GB"},
        {500 * GB, std::nullopt, std::nullopt, "Capacity 500 GB"},
        {0, 0, std::nullopt, "0 B available of 0 B"},
        {std::nullopt, 3 * GB, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto entry = volume("ext4", true, false, c.total, c.available);
        const auto fraction = VolumeCard::usedFraction(entry);
        // Has to be an ASSERT: it leaves the test on a mismatch, before an empty expected fraction
        // could be dereferenced below.
        ASSERT_EQ(fraction.has_value(), c.fraction.has_value());
        if (fraction) {
            EXPECT_NEAR(*fraction, *c.fraction, 1e-9);
        }
        EXPECT_EQ(entry.capacityText(), c.capacity);
    }
}

TEST(VolumeCard, ScanWordOpacityAndMenuFollowTheCardsState) {
    windowtest::WidgetApplication app;
    int scans = 0, forgets = 0, wholes = 0, alerts = 0;
    // The callbacks hold the counters by reference and the counters are never reset, so later
    // expectations include whatever earlier steps added.
    const auto content = [&](bool remembered, std::vector<std::string> covered, bool scanning, bool blocked,
                             bool unsupported) {
        VolumeCard::Content made;
        made.volume = volume("ext4", true, false, 500 * GB, 100 * GB);
        if (unsupported) made.volume.unsupportedReason = "Network volumes aren't supported in this version.";
        made.isAccessRemembered = remembered;
        made.coveredFolders = std::move(covered);
        made.isScanning = scanning;
        made.isBlocked = blocked;
        made.scan = [&] { ++scans; };
        made.forgetAccess = [&] { ++forgets; };
        made.allowWholeDisk = [&] { ++wholes; };
        made.alert = [&] { ++alerts; };
        return made;
    };
    struct Case {
        VolumeCard::Content content;
        std::string word;
        double opacity;
        std::vector<std::string> menu;
    };
    // The word ends in an ellipsis when access is neither remembered nor granted for some folders.
    // A running scan changes the word on the card but not the menu entry. Blocked and unsupported
    // cards both dim to 0.45, but only unsupported ones turn menu entries off, and "Forget Access"
    // stays usable even then.
    const std::vector<Case> cases = {
        {content(false, {}, false, false, false), "Scan…", 1.0, {"Scan…", "-", "Alert When Full…"}},
        {content(false, {"Home", "Music"}, false, false, false), "Scan", 1.0,
         {"Scan", "Allow Whole Disk…", "-", "Alert When Full…"}},
        {content(true, {}, false, false, false), "Scan", 1.0, {"Scan", "Forget Access", "-", "Alert When Full…"}},
        {content(true, {}, true, false, false), "Scanning…", 1.0, {"Scan", "Forget Access", "-", "Alert When Full…"}},
        {content(true, {}, false, true, false), "Scan", 0.45, {"Scan", "Forget Access", "-", "Alert When Full…"}},
        {content(true, {}, false, false, true), "Scan", 0.45,
         {"Scan (off)", "Forget Access", "-", "Alert When Full… (off)"}},
        {content(false, {}, false, false, true), "Scan…", 0.45, {"Scan… (off)", "-", "Alert When Full… (off)"}},
    };
    for (const auto& c : cases) {
        VolumeCard card;
        card.setContent(c.content);
        EXPECT_EQ(VolumeCard::scanWord(card.content()), c.word);
        EXPECT_DOUBLE_EQ(card.opacity(), c.opacity);
        auto menu = card.makeContextMenu();
        EXPECT_EQ(titles(*menu), c.menu);
        EXPECT_EQ(card.accessibleName(), QStringLiteral("Scan Disk"));
        EXPECT_EQ(card.accessibleDescription(), QStringLiteral("100 GB available of 500 GB"));
    }
    EXPECT_EQ(VolumeCard::coveredText({"Home", "Music"}), "Reads only Home and Music");
    EXPECT_EQ(VolumeCard::coveredText({}), "");

    // "Forget Access" works on an unsupported card, whose click does nothing.
    VolumeCard card;
    card.setContent(content(true, {}, false, false, true));
    // The height depends on the width, so it is asked for at the width used. The simulated click
    // lands in the middle of the card.
    card.resize(300, card.heightForWidth(300));
    card.show();
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(scans, 0);
    EXPECT_DOUBLE_EQ(card.opacity(), 0.45);
    auto menu = card.makeContextMenu();
    // Index 1 is "Forget Access", right after the disabled "Scan" entry. A change in menu order
    // would trigger something else here.
    menu->actions()[1]->trigger();
    EXPECT_EQ(forgets, 1);

    // An enabled card is pressed at 0.75 and scans when released.
    card.setContent(content(true, {}, false, false, false));
    QTest::mousePress(&card, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(card.opacity(), 0.75);
    QTest::mouseRelease(&card, Qt::LeftButton);
    // Counted from the start of the test, so 1 also means the click on the unsupported card added
    // nothing.
    EXPECT_EQ(scans, 1);
    EXPECT_DOUBLE_EQ(card.opacity(), 1.0);
}

TEST(StartView, ColumnsFollowTheWidthAndTheNumberOfDisks) {
    struct Case {
        double width;
        std::size_t volumes;
        int columns;
    };
    // The count is held down by the number of disks (1200 wide with 2 gives 2) and stops at 3 even
    // for 2000 with 9. It stays at 1 with no disks, so a layout never gets zero columns. With four
    // disks, the step from one column to two lies between 660 and 700.
    const Case cases[] = {{1200, 2, 2}, {1200, 5, 3}, {300, 3, 1}, {2000, 9, 3}, {1200, 0, 1}, {660, 4, 1}, {700, 4, 2}};
    for (const auto& c : cases) EXPECT_EQ(StartView::columns(c.width, c.volumes), c.columns) << c.width << " " << c.volumes;
}

// Adds a second disk beside the one mounted at "/", so the tests start with two cards.
class StartScreen : public windowtest::WindowTest {
protected:
    StartScreen() {
        machine.mount("/media/ann/Stick", "vfat", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "STICK", std::string("Stick"));
        // The model must reread the machine after the mount, before a test builds its view.
        model().disks().refresh();
    }
};

TEST_F(StartScreen, WhileADiskIsScannedTheOthersAreBlockedAndChooseFolderIsOff) {
    int shown = 0;
    StartView::Actions actions;
    actions.showVolume = [&](const VolumeEntry&) { ++shown; };
    actions.chooseFolder = [] {};
    StartView view(model(), std::move(actions));
    view.resize(1200, 700);
    view.show();
    ASSERT_EQ(view.cards().size(), 2u);
    EXPECT_EQ(view.columnCount(), 2);
    EXPECT_TRUE(view.chooseFolderButton().isEnabled());

    // The source is a folder, not a disk. The card expected to show the scan is "Computer", while
    // the tooltip on the other card names the folder, "ann".
    model().setSource(folderSource(path("home/ann")));
    model().startScan();
    model().setShowsDiskList(true);
    // Fetched again after the state changes, so the checks don't rely on pointers from before. The
    // test pumps no events in between, so the cards must be up to date once the model calls
    // return.
    const auto cards = view.cards();
    EXPECT_EQ(cards[0]->content().volume.name, "Computer");
    EXPECT_TRUE(cards[0]->content().isScanning);
    EXPECT_TRUE(cards[0]->isCardEnabled());
    EXPECT_FALSE(cards[1]->isCardEnabled());
    EXPECT_DOUBLE_EQ(cards[1]->opacity(), 0.45);
    EXPECT_EQ(cards[1]->toolTip(), QStringLiteral("Stop the scan of “ann” to open “Stick”."));
    EXPECT_FALSE(view.chooseFolderButton().isEnabled());
    // A click on the blocked card must not reach showVolume, so the counter stays at 0.
    cards[1]->click();
    EXPECT_EQ(shown, 0);
}

TEST_F(StartScreen, OneDiskKeepsThePageNarrowAndNoDisksOffersAFolder) {
    machine.unmount("/media/ann/Stick");
    model().disks().refresh();
    StartView view(model(), {});
    // One disk is left at this point, the one at "/".
    EXPECT_EQ(view.pageMaximumWidth(), 620);
    EXPECT_FALSE(view.showsNoDisks());
    // The last disk goes while the view is alive, so the empty state has to arrive through the
    // refresh and not through the constructor.
    machine.unmount("/");
    model().disks().refresh();
    EXPECT_TRUE(view.showsNoDisks());
    EXPECT_TRUE(view.cards().empty());
    // Unlike during a scan, the button stays on here, since a folder is the one thing left to
    // open.
    EXPECT_TRUE(view.chooseFolderButton().isEnabled());
}

}  // namespace
}  // namespace ferrowind
