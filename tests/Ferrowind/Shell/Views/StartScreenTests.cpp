// The start screen's cards and columns.
#include <QAction>
#include <QMenu>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Alerts/Views/AlertEditor.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/DailyScansToggleContent.hpp"
#include "Ferrowind/MenuBar/Views/DailyScansToggle.hpp"
#include "Ferrowind/Shell/Views/ContentView.hpp"
#include "Ferrowind/Shell/Views/StartView.hpp"
#include "Ferrowind/Shell/Views/VolumeCard.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "SablemereCore/History/HistoryStore.hpp"

namespace ferrowind {
namespace {

// Decimal gigabytes, 10^9 bytes and not 2^30, so that 500 * GB reads back as exactly "500 GB" in
// the expected texts.
constexpr std::int64_t GB = 1'000'000'000;

// Each entry gets the same path and name, so a case differs only in the figures and flags it
// passes. Sizes left out stay unknown, which is not the same as zero. Flags without a parameter
// here, such as isDiskImage, are set on the returned entry.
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

// Flattens a menu into strings so that one comparison checks the order, the wording and the
// enabled state together: a separator becomes "-", and a disabled action gets " (off)" after its
// text.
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
    // Marked internal on purpose: the expected line leaves "Internal" out, which shows that being
    // a disk image takes precedence over the place of the disk.
    VolumeEntry image = volume("ext4", true, false);
    image.isDiskImage = true;
    // A part that is unknown is left out together with its dot. An unset isInternal gives neither
    // "Internal" nor "External", and with nothing known the line is empty.
    const Case cases[] = {
        {volume("ext4", true, true), "EXT4 · Internal · Startup disk"},
        // A loop device sits on whatever disk holds its file: it is named for what it is.
        {image, "EXT4 · Disk image"},
        {volume("vfat", false, false), "VFAT · External"},
        {volume("btrfs", std::nullopt, false), "BTRFS"},
        {volume(std::nullopt, std::nullopt, true), "Startup disk"},
        {volume(std::nullopt, std::nullopt, false), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(VolumeCard::detailLine(c.volume), c.line);
    // This entry has no sizes, so the help text has no capacity part in front and comes down to
    // the detail line.
    EXPECT_EQ(image.helpText(false, false), "EXT4 · Disk image");
}

TEST(VolumeCard, BarAndCapacityTextFollowTheFigures) {
    struct Case {
        std::optional<std::int64_t> total, available;
        std::optional<double> fraction;
        std::string capacity;
    };
    // The fraction is the used part, (500 - 120) / 500 = 0.76, held within 0 to 1: 700 GB free of
    // 500 would give -0.4 and becomes 0, and -5 bytes free would pass 1 and becomes 1. A total of
    // zero gives no fraction, as there is nothing to divide by. The text corrects only the
    // negative figure, so "700 GB available of 500 GB" stands.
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
        // An assertion that ends the test, because the comparison below reads the expected
        // fraction as soon as the card returns one.
        ASSERT_EQ(fraction.has_value(), c.fraction.has_value());
        if (fraction) {
            EXPECT_NEAR(*fraction, *c.fraction, 1e-9);
        }
        EXPECT_EQ(entry.capacityText(), c.capacity);
    }
}

TEST(VolumeCard, ScanWordOpacityAndMenuFollowTheCardsState) {
    // Qt widgets need an application object, so it is created before the first card and, as a
    // local declared earlier, outlives the cards.
    windowtest::WidgetApplication app;
    int scans = 0, forgets = 0, wholes = 0, alerts = 0;
    // Builds a card's content from the states that matter here. The callbacks capture the counters
    // by reference, and an unsupported disk is expressed by its reason text and not by a flag. The
    // sandboxed field keeps its default; the unconfined block further down clears it.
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
    // The ellipsis in "Scan…" shows only when neither the disk is remembered nor a folder on it is
    // covered. Scanning changes the word on the card but not the menu. Blocking dims the card and
    // leaves the menu enabled, while an unsupported disk also switches off scanning and alerts but
    // keeps "Forget Access".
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
        // The name and description for assistive tools stay the same in every row; they do not
        // follow the scan word or the dimming.
        EXPECT_EQ(card.accessibleName(), QStringLiteral("Scan Disk"));
        EXPECT_EQ(card.accessibleDescription(), QStringLiteral("100 GB available of 500 GB"));
    }
    // Unconfined, every disk reads at once: nothing to allow or forget, and nothing said about either.
    {
        VolumeCard card;
        // Access counts as remembered here, which would bring "Forget Access" into a sandboxed
        // card's menu. Clearing sandboxed must take it out.
        auto unconfined = content(true, {}, false, false, false);
        unconfined.sandboxed = false;
        card.setContent(unconfined);
        EXPECT_EQ(VolumeCard::scanWord(card.content()), "Scan");
        auto menu = card.makeContextMenu();
        EXPECT_EQ(titles(*menu), (std::vector<std::string>{"Scan", "-", "Alert When Full…"}));
        EXPECT_EQ(card.helpText(), QStringLiteral("100 GB available of 500 GB · EXT4 · Internal"));
        // The same card takes new content twice, so these checks also show that setContent
        // replaces the earlier help text and leaves none of it behind.
        card.setContent(content(true, {}, false, false, false));
        EXPECT_EQ(card.helpText(), QStringLiteral("100 GB available of 500 GB · EXT4 · Internal · Access remembered"));
        card.setContent(content(false, {}, false, false, false));
        EXPECT_TRUE(card.helpText().contains(QStringLiteral("The first scan asks you to confirm")));
    }
    EXPECT_EQ(VolumeCard::coveredText({"Home", "Music"}), "Reads only Home and Music");
    EXPECT_EQ(VolumeCard::coveredText({}), "");

    // "Forget Access" works on an unsupported card, whose click does nothing.
    VolumeCard card;
    card.setContent(content(true, {}, false, false, true));
    // The card's height depends on its width. It gets a real size and is shown before the click,
    // since QTest aims at the middle of the widget.
    card.resize(300, card.heightForWidth(300));
    card.show();
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(scans, 0);
    EXPECT_DOUBLE_EQ(card.opacity(), 0.45);
    auto menu = card.makeContextMenu();
    // Index 1 is "Forget Access": the menu of a remembered, unsupported disk starts with the
    // disabled "Scan", as in the table above.
    menu->actions()[1]->trigger();
    EXPECT_EQ(forgets, 1);

    // An enabled card is pressed at 0.75 and scans when released.
    card.setContent(content(true, {}, false, false, false));
    // Press and release are sent separately so that the pressed opacity can be read in between.
    // The scan count was still 0 after the click on the unsupported card, so the 1 below comes
    // from this release.
    QTest::mousePress(&card, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(card.opacity(), 0.75);
    QTest::mouseRelease(&card, Qt::LeftButton);
    EXPECT_EQ(scans, 1);
    EXPECT_DOUBLE_EQ(card.opacity(), 1.0);
}

TEST(StartView, ColumnsFollowTheWidthAndTheNumberOfDisks) {
    struct Case {
        double width;
        std::size_t volumes;
        int columns;
    };
    // The number of columns is limited by the width, by the number of disks and by a maximum of
    // three: 1200 with 2 disks gives 2, and 2000 with 9 gives 3. No disks still gives one column.
    // With 4 disks, the step from one column to two lies between 660 and 700.
    const Case cases[] = {{1200, 2, 2}, {1200, 5, 3}, {300, 3, 1}, {2000, 9, 3}, {1200, 0, 1}, {660, 4, 1}, {700, 4, 2}};
    for (const auto& c : cases) EXPECT_EQ(StartView::columns(c.width, c.volumes), c.columns) << c.width << " " << c.volumes;
}

// Adds a removable stick to the fake machine's startup disk, so that the tests begin with two
// cards: "Computer" first, then "Stick". The mount and the disk record carry the same device and
// numbers. The disk list is refreshed last, once both are in place.
class StartScreen : public windowtest::WindowTest {
protected:
    StartScreen() {
        machine.mount("/media/ann/Stick", "vfat", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "STICK", std::string("Stick"));
        model().disks().refresh();
    }
};

TEST_F(StartScreen, WhileADiskIsScannedTheOthersAreBlockedAndChooseFolderIsOff) {
    int shown = 0;
    StartView::Actions actions;
    // Counts the clicks that get through to the owner of the view; a blocked card must leave it at
    // 0.
    actions.showVolume = [&](const VolumeEntry&) { ++shown; };
    actions.chooseFolder = [] {};
    StartView view(model(), std::move(actions));
    view.resize(1200, 700);
    view.show();
    ASSERT_EQ(view.cards().size(), 2u);
    EXPECT_EQ(view.columnCount(), 2);
    EXPECT_TRUE(view.chooseFolderButton().isEnabled());

    // The source is a folder on the startup disk, not the disk itself, and still it is the
    // "Computer" card that must show the scan. Showing the disk list again after starting the scan
    // brings the start screen back while the scan is under way.
    model().setSource(folderSource(path("home/ann")));
    model().startScan();
    model().setShowsDiskList(true);
    // The cards are asked for again after the model has changed, and no events are processed
    // first: the view must already have followed.
    const auto cards = view.cards();
    EXPECT_EQ(cards[0]->content().volume.name, "Computer");
    EXPECT_TRUE(cards[0]->content().isScanning);
    // The disk being scanned stays clickable, unlike the others.
    EXPECT_TRUE(cards[0]->isCardEnabled());
    EXPECT_FALSE(cards[1]->isCardEnabled());
    EXPECT_DOUBLE_EQ(cards[1]->opacity(), 0.45);
    // The text names the source being scanned, the folder "ann", and not the disk it lies on. The
    // expected string goes through the same plainToolTip as the card's.
    EXPECT_EQ(cards[1]->toolTip(), ItemStyle::plainToolTip(QStringLiteral("Stop the scan of “ann” to open “Stick”.")));
    EXPECT_FALSE(view.chooseFolderButton().isEnabled());
    cards[1]->click();
    EXPECT_EQ(shown, 0);
}

TEST_F(StartScreen, OneDiskKeepsThePageNarrowAndNoDisksOffersAFolder) {
    machine.unmount("/media/ann/Stick");
    model().disks().refresh();
    StartView view(model(), {});
    // The stick was unmounted before the view was made, so this is the page width for a single
    // disk.
    EXPECT_EQ(view.pageMaximumWidth(), 620);
    EXPECT_FALSE(view.showsNoDisks());
    // Now the disk goes while the view exists: the same view must follow the refresh and change to
    // its state without disks, where choosing a folder is the one way left to start.
    machine.unmount("/");
    model().disks().refresh();
    EXPECT_TRUE(view.showsNoDisks());
    EXPECT_TRUE(view.cards().empty());
    EXPECT_TRUE(view.chooseFolderButton().isEnabled());
}

TEST_F(StartScreen, AlertWhenFullOpensTheWindowsEditorForThatDiskWithItsRules) {
    SpaceWatch& watch = model().spaceWatch();
    // One rule belongs to the stick's own mount point, the other to a folder on the startup disk.
    // The second must not turn up when the editor opens for "/".
    watch.setRule("/media/ann/Stick", sablemere::SpaceAlert::Condition::diskUsed(80));
    watch.setRule("/home/ann", sablemere::SpaceAlert::Condition::diskUsed(50));
    ContentView content(model(), {});
    content.resize(1200, 800);
    const auto cards = content.startView().cards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(content.alertEditor(), nullptr);

    // Finds the action by its full text, as its position depends on the access entries before it.
    // It returns false when the menu lacks the action, so that the caller's assertion fails
    // instead of the test going on without an editor.
    const auto chooseAlert = [](VolumeCard& card) {
        auto menu = card.makeContextMenu();
        for (QAction* action : menu->actions()) {
            if (action->text() != QStringLiteral("Alert When Full…")) continue;
            action->trigger();
            return true;
        }
        return false;
    };
    ASSERT_TRUE(chooseAlert(*cards[1]));
    ASSERT_NE(content.alertEditor(), nullptr);
    const auto& draft = watch.windowDraft();
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(draft->target(), (AlertTarget{"/media/ann/Stick", "Stick", true}));
    EXPECT_TRUE(draft->hadRules());
    EXPECT_TRUE(draft->diskIsOn());
    EXPECT_EQ(draft->diskPercent(), 80);

    // The startup disk's card: its own rules only, not those of a folder on it.
    ASSERT_TRUE(chooseAlert(*cards[0]));
    // The draft is asked for anew, because choosing the alert on another card gives the window a
    // draft for that disk while the editor stays open.
    ASSERT_NE(watch.windowDraft(), nullptr);
    EXPECT_EQ(watch.windowDraft()->target(), (AlertTarget{"/", "Computer", true}));
    EXPECT_FALSE(watch.windowDraft()->hadRules());
    // Only the folder's 50 is ruled out; the percentage a disk without rules starts with is left
    // open.
    EXPECT_NE(watch.windowDraft()->diskPercent(), 50);
    EXPECT_NE(content.alertEditor(), nullptr);
}

TEST_F(StartScreen, TheDailySnapshotSwitchShowsWhileTheModelHasTheDailySnapshots) {
    // Made before the model has daily snapshots, to show that the switch is absent without them.
    // The view tested below is created after dailyScans is set.
    StartView bare(model(), {});
    EXPECT_EQ(bare.dailyToggle(), nullptr);

    testing::FakeLoginDaily made;
    made.login.status = LoginItem::Status::notRegistered;
    DailyScans& daily = made.make(model(), *standard);
    model().dailyScans = &daily;
    // The startup disk is remembered whole and its history holds a day: the switch says what a day takes.
    sablemere::storefixture::StoreHarness harness;
    std::shared_ptr<sablemere::HistoryStore> store = harness.open();
    // The key "ROOT" is used for the saved history and for the remembered disk alike. That match
    // lets the switch find the snapshot's 900,000,000 bytes for the disk it covers.
    const sablemere::HistorySource startup{"ROOT", ""};
    ASSERT_TRUE(store->save(sablemere::storefixture::encoded(sablemere::storefixture::snapshotAt(
                                sablemere::storefixture::utc(2024, 3, 2), {{"", 900'000'000}})),
                            startup, std::nullopt, std::nullopt));
    model().setHistory(store);
    Disks& disks = model().disks();
    ASSERT_TRUE(disks.volumeStore().remember(sablemere::FileURL::directory("/"), "ROOT"));
    // The disk was remembered directly in the volume store, so the disk list has to read the store
    // again before the key counts as covered.
    disks.reloadRemembered();
    ASSERT_EQ(daily.coveredDiskKeys(), std::set<std::string>{"ROOT"});
    StartView view(model(), {});
    view.resize(1200, 800);
    view.show();
    DailyScansToggle* toggle = view.dailyToggle();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isVisible()) << "below the folder choice";
    // Both positions are mapped into the view's coordinates, since y values relative to different
    // parents could not be compared.
    EXPECT_GT(toggle->mapTo(&view, QPoint()).y(), view.chooseFolderButton().mapTo(&view, QPoint()).y());
    EXPECT_FALSE(toggle->enabledSwitch()->isChecked());
    // The expected text comes from the same content function, fed with the size of the saved
    // snapshot. The test therefore checks that the view passes on the right size, not how the cost
    // is worded.
    const auto cost = DailyScansToggleContent::of(daily, store->entries(startup).back().bytes).cost;
    ASSERT_TRUE(cost.has_value());
    EXPECT_TRUE(toggle->cost()->isVisible());
    EXPECT_EQ(toggle->cost()->text().toStdString(), *cost);

    toggle->enabledSwitch()->click();
    EXPECT_TRUE(daily.isEnabled());
    EXPECT_EQ(made.login.registers, 1);
    // The change goes the other way here: switched off in the model, it must show in the checkbox
    // without a click.
    daily.setEnabled(false);
    EXPECT_FALSE(toggle->enabledSwitch()->isChecked());

    // A refresh keeps the one switch; the daily snapshots gone, it goes too.
    model().setSource(folderSource(path("home/ann")));
    EXPECT_EQ(view.dailyToggle(), toggle);
    // Without the history there is no cost to tell.
    model().setHistory(nullptr);
    model().setSource(nullptr);
    EXPECT_FALSE(toggle->cost()->isVisible());
    made.daily.reset();
    // The switch's removal is looked for only after queued events have run. The reference daily is
    // not used again after the reset.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.dailyToggle(), nullptr);
}

// Linux confines no application: a card scans its disk at once, a disk without a UUID too, and neither
// the card nor the access items ask for or forget anything.
class UnconfinedStartScreen : public windowtest::WindowTest {
protected:
    // The sandbox flag is cleared and the disk is added before the refresh, so the list is built
    // under the unconfined rules. The disk record gets no UUID, which leaves nothing to remember
    // access by.
    UnconfinedStartScreen() {
        machine.sandboxed = false;
        machine.mount("/media/ann/Plain", "vfat", 8, 33, "/dev/sdc1");
        machine.disk(8, 33, "/dev/sdc1", std::nullopt, std::string("Plain"));
        model().disks().refresh();
    }
};

TEST_F(UnconfinedStartScreen, ACardScansItsDiskAtOnce) {
    StartView::Actions actions;
    // Passed on to the model, not just counted, so that one click runs the whole way from the card
    // to a started scan. Forgetting access fails the test if it is ever called.
    actions.showVolume = [this](const VolumeEntry& volume) { model().showVolume(volume); };
    actions.forgetAccess = [](const VolumeEntry&) { ADD_FAILURE() << "nothing to forget"; };
    StartView view(model(), std::move(actions));
    view.resize(1200, 700);
    view.show();
    const auto cards = view.cards();
    ASSERT_EQ(cards.size(), 2u);
    for (VolumeCard* card : cards) {
        SCOPED_TRACE(card->content().volume.name);
        // Nothing was remembered in this test: without a sandbox, access counts as given for both
        // disks.
        EXPECT_TRUE(card->content().isAccessRemembered);
        EXPECT_FALSE(card->content().sandboxed);
        EXPECT_EQ(VolumeCard::scanWord(card->content()), "Scan");
        auto menu = card->makeContextMenu();
        EXPECT_EQ(titles(*menu), (std::vector<std::string>{"Scan", "-", "Alert When Full…"}));
    }
    // Makes sure that the card about to be clicked is the one without a UUID, the harder case for
    // opening a disk directly.
    ASSERT_EQ(cards[1]->content().volume.name, "Plain");
    ASSERT_FALSE(cards[1]->content().volume.volumeUUID.has_value());
    QTest::mouseClick(cards[1], Qt::LeftButton);
    EXPECT_FALSE(model().accessRequest().has_value()) << "no access sheet";
    ASSERT_NE(model().source(), nullptr);
    EXPECT_EQ(model().source()->disk().name, "Plain");
    // Complete coverage means the whole disk is read, not just some folders on it.
    EXPECT_TRUE(model().source()->coverage().isComplete());
    EXPECT_NE(model().scan(), nullptr);
}

}  // namespace
}  // namespace ferrowind
