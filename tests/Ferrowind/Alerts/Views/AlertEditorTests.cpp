// The alert editor sheet over a real model's space watch.
#include <filesystem>
#include <memory>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/AlertRuleText.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Alerts/Views/AlertEditor.hpp"
#include "Ferrowind/Shell/Views/ContentView.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "SablemereCore/History/AlertCheck.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Calendar.hpp"

namespace ferrowind {
namespace {

using sablemere::HistoryPeriod;
using sablemere::SpaceAlert;

// The disk "Data" has 1000 units with 500 free, and the folder under test lies on it. Tests open a
// sheet over a draft, work its controls, then look at the draft, at the rules the watch holds and
// at how often the sheet asked to close.
class AlertEditorTest : public windowtest::WindowTest {
protected:
    // The locale is set first because the tests compare literal English text such as "Add Alert".
    // The refresh comes last: the model learns of the mount, its disk record and its capacity when
    // the disks are read again.
    AlertEditorTest() {
        TextLocale::setCurrent(TextLocale::enUS());
        machine.mount("/media/ann/Data", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "DATA-UUID", std::string("Data"));
        machine.capacity("/media/ann/Data", 1000, 500);
        model().disks().refresh();
    }
    // The locale override is shared by the whole process, so it is lifted here before another test
    // runs.
    ~AlertEditorTest() override { TextLocale::setCurrent(std::nullopt); }

    SpaceWatch& watch() { return model().spaceWatch(); }
    // The draft starts from the rules the watch holds for the folder at this moment. With none
    // stored it starts with the size rule on at 50 GB; after a save the same call yields a draft
    // of the saved rules.
    std::shared_ptr<AlertDraft> folderDraft() {
        return std::make_shared<AlertDraft>(AlertTarget{"/media/ann/Data/Projects", "Projects", false},
                                            watch().rules("/media/ann/Data/Projects"));
    }
    // One edit of the whole text, as a paste would make it.
    static void type(QLineEdit* field, const QString& text) {
        // insert() replaces the selection, so the old text goes and the new text arrives without
        // the field passing through its single characters.
        field->selectAll();
        field->insert(text);
    }
    // Counts the sheet's requests to close, which come from a successful save as well as from
    // Cancel and Escape.
    int closes = 0;
};

TEST_F(AlertEditorTest, TypedSizesWriteTheDraftOnlyWhenTheyReadAsASizeInRange) {
    auto draft = folderDraft();
    AlertEditor editor(model(), draft, [this] { ++closes; });
    QLineEdit* size = editor.rows()[0].field;
    EXPECT_EQ(size->text(), "50");
    // These are numbers far out of range, words a number parser may accept, and plain text. The
    // draft must still hold 50 after each one, so unusable text neither clears nor clamps the
    // threshold.
    for (const char* bad : {"1e12", "inf", "nan", "99999999999", "abc"}) {
        type(size, bad);
        EXPECT_EQ(draft->gigabytes(), 50) << bad;
    }
    type(size, "2.5");
    EXPECT_EQ(draft->gigabytes(), 2.5);
    // The share rule starts switched off, and the field of a switched-off rule is disabled, so it
    // is turned on before typing. A share above 100 is taken as typed: 150 stays 150.
    editor.rows()[1].toggle->click();
    type(editor.rows()[1].field, "150");
    EXPECT_EQ(draft->sharePercent(), 150);
}

TEST_F(AlertEditorTest, ADecimalCommaInAGermanLocale) {
    // The fixture's US override would win over Qt's default locale, so it is lifted first. The
    // default is copied into previous before it is replaced, since it could not be recovered
    // afterwards.
    TextLocale::setCurrent(std::nullopt);
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto draft = folderDraft();
    {
        // The editor lives in its own scope so that it is gone before the default locale changes
        // back. In German the comma is the decimal sign, so "12,5" must arrive as 12.5 and not as
        // 125.
        AlertEditor editor(model(), draft, {});
        type(editor.rows()[0].field, "12,5");
        EXPECT_EQ(draft->gigabytes(), 12.5);
    }
    // The default locale belongs to the process too. The checks above are EXPECT, which do not
    // leave the function, so a failed one still reaches this line.
    QLocale::setDefault(previous);
}

TEST_F(AlertEditorTest, SwitchesRowsPrimaryButtonAndSaving) {
    auto draft = folderDraft();
    AlertEditor editor(model(), draft, [this] { ++closes; });
    ASSERT_EQ(editor.rows().size(), 3U);
    EXPECT_EQ(editor.primaryButton()->text(), "Add Alert");
    // A new sheet has something to add because the size rule starts on. Once that is switched off
    // below, no rule is on and the button is disabled.
    EXPECT_TRUE(editor.primaryButton()->isEnabled());
    editor.rows()[0].toggle->click();
    EXPECT_FALSE(draft->sizeIsOn());
    EXPECT_FALSE(editor.primaryButton()->isEnabled());
    // A switched-off rule keeps its threshold, disabled, and its reading.
    EXPECT_FALSE(editor.rows()[0].field->isEnabledTo(&editor));
    EXPECT_FALSE(editor.rows()[0].reading->text().isEmpty());

    editor.rows()[2].toggle->click();
    ASSERT_TRUE(editor.primaryButton()->isEnabled());
    const QString before = editor.rows()[2].reading->text();
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it by hand. Index 3 is the month.
    editor.rows()[2].period->setCurrentIndex(3);
    emit editor.rows()[2].period->activated(3);
    EXPECT_EQ(draft->growth()[0].period, HistoryPeriod::month);
    editor.primaryButton()->click();
    EXPECT_EQ(closes, 1);
    const auto rules = watch().rules("/media/ann/Data/Projects");
    // The size rule was switched off before saving, so the growth rule alone is stored. Its
    // threshold was left untouched at 10 GB, counted in decimal units: 10 × 1,000,000,000 bytes.
    ASSERT_EQ(rules.size(), 1U);
    EXPECT_EQ(rules[0].condition, SpaceAlert::Condition::growth(10'000'000'000, HistoryPeriod::month));

    // Opened again: "Save", enabled with every rule off, and saving removes the rules.
    AlertEditor again(model(), folderDraft(), [this] { ++closes; });
    EXPECT_EQ(again.primaryButton()->text(), "Save");
    // Growth is the one rule that was stored, so this click switches the last rule off. Unlike in
    // a new sheet, that is a change worth saving.
    again.rows()[2].toggle->click();
    EXPECT_TRUE(again.primaryButton()->isEnabled());
    again.primaryButton()->click();
    EXPECT_TRUE(watch().rules("/media/ann/Data/Projects").empty());
}

// A folder's readings are decoded from stored snapshots off the GUI thread and shown once they are in. While
// a typed threshold is measured its row keeps the reading it had, and keys typed meanwhile cost one more
// measuring, not one each.
TEST_F(AlertEditorTest, ReadingsComeFromTheBackgroundAndTypingKeepsTheLastOne) {
    // This file system records the store's calls and their threads, which is how the test counts
    // snapshot reads and finds out where they ran.
    const auto files = std::make_shared<sablemere::storefixture::FaultyFileSystem>();
    const sablemere::Date scanned = model().now().addingSeconds(-3600);
    const auto store = std::make_shared<sablemere::HistoryStore>(
        root.path() / "History", sablemere::Calendar::utc(), sablemere::HistoryStore::defaultSizeLimit,
        [scanned] { return scanned; }, files);
    model().setHistory(store);
    // The snapshot is filed under the history key of the volume and holds paths relative to it, so
    // "Projects" stands for the watched folder and its 3,000,000 bytes read as "3.00 MB".
    const sablemere::HistorySource data{model().disks().volumeFor("/media/ann/Data")->historyKey(), ""};
    ASSERT_TRUE(store->save(sablemere::storefixture::encoded(sablemere::storefixture::snapshotAt(
                                scanned, {{"", 80'000'000}, {"Projects", 3'000'000}})),
                            data, std::nullopt, std::nullopt));
    // Builds the expected text from the watch's inputs and the same store, on the test's own
    // thread. That reads the store as well, so it has to happen before forgetCalls().
    const auto shown = [&](const SpaceAlert::Condition& condition) {
        const SpaceAlert rule = SpaceAlert::make("/media/ann/Data/Projects", condition);
        const auto measured = watch().inputs(rule);
        return QString::fromStdString(readingText(
            rule, sablemere::AlertCheck::reading(measured.condition, measured.place, measured.disk, store.get(),
                                                 model().now())));
    };
    // Worked out here, before the reads are counted.
    const QString size = shown(SpaceAlert::Condition::size(50'000'000'000));
    const QString share = shown(SpaceAlert::Condition::share(10));
    const QString typedSize = shown(SpaceAlert::Condition::size(500'000'000));
    const QString monthly = shown(SpaceAlert::Condition::growth(10'000'000'000, HistoryPeriod::month));
    files->forgetCalls();

    auto draft = folderDraft();
    AlertEditor editor(model(), draft, {});
    // Opening the sheet starts a measuring at once, but its result needs the event loop, which has
    // not run yet. Until then the row has no earlier reading to keep.
    EXPECT_TRUE(editor.isMeasuring());
    EXPECT_EQ(editor.rows()[0].reading->text(), "Not checked yet");
    ASSERT_TRUE(testing::processEventsUntil([&] { return !editor.isMeasuring(); }));
    EXPECT_TRUE(size.startsWith("3.00 MB")) << size.toStdString();
    EXPECT_EQ(editor.rows()[0].reading->text(), size);
    EXPECT_EQ(editor.rows()[1].reading->text(), share);
    // One read of the stored snapshot serves the first measuring of the whole sheet, not one read
    // per row.
    EXPECT_EQ(files->countOf("readFile", "current.snap"), 1U);

    // No events are processed between these edits, so no result can arrive and the old reading
    // must stay. The last text, "0.5", is the 500,000,000 bytes that typedSize was worked out for.
    for (const char* typed : {"1", "2", "0.5"}) {
        type(editor.rows()[0].field, typed);
        EXPECT_EQ(editor.rows()[0].reading->text(), size) << typed;
    }
    EXPECT_TRUE(editor.isMeasuring());
    ASSERT_TRUE(testing::processEventsUntil([&] { return !editor.isMeasuring(); }));
    EXPECT_EQ(editor.rows()[0].reading->text(), typedSize);
    // One read for opening, one for "1", and one for "0.5" after the first had finished make
    // three; "2" was overtaken and cost nothing.
    EXPECT_EQ(files->countOf("readFile", "current.snap"), 3U) << "the first key's measuring and one for the rest";
    EXPECT_FALSE(files->threadsOf("readFile").contains(std::this_thread::get_id()))
        << "the GUI thread decoded a stored snapshot";

    // The growth line's period changed: no reading of that kind yet until it is measured.
    editor.rows()[2].period->setCurrentIndex(3);
    emit editor.rows()[2].period->activated(3);
    EXPECT_EQ(editor.rows()[2].reading->text(), "Not checked yet");
    ASSERT_TRUE(testing::processEventsUntil([&] { return !editor.isMeasuring(); }));
    EXPECT_EQ(editor.rows()[2].reading->text(), monthly);
    EXPECT_FALSE(files->threadsOf("readFile").contains(std::this_thread::get_id()));
}

TEST_F(AlertEditorTest, RulesTheStoreCannotTakeKeepTheSheetOpenAndSayWhy) {
    // A folder where the lock file belongs stops every writer, root included.
    const std::filesystem::path lock = suite->file().string() + ".lock";
    // A lock file left by earlier writes would be in the way of the folder, so it goes first. The
    // folder "inside" keeps the new one from being empty, so a plain remove cannot clear it away.
    std::filesystem::remove(lock);
    std::filesystem::create_directories(lock / "inside");
    QWidget window;
    // The window owns the sheet and deletes it. It is also the place where the message box is
    // looked for below.
    auto* editor = new AlertEditor(model(), folderDraft(), [this] { ++closes; }, &window);
    editor->primaryButton()->click();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(watch().rules().empty());
    const auto boxes = window.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(boxes[0]->text(), "The alerts couldn't be saved");
    const std::string message = "Ferrowind can't write " + suite->file().string() +
                                " (Is a directory), so nothing was changed. Fix the file, then try again.";
    // The message contains a file path, which could look like markup. It is compared in its
    // escaped form first and then as the reader sees it.
    EXPECT_EQ(boxes[0]->informativeText(), ItemStyle::plainToolTip(message));
    EXPECT_EQ(windowtest::shownToolTip(boxes[0]->informativeText()).toStdString(), message);
    boxes[0]->close();

    // With the obstacle gone, the same sheet saves the same draft, so the failed attempt must have
    // left both usable.
    std::filesystem::remove_all(lock);
    editor->primaryButton()->click();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(watch().rules().size(), 1U);
}

TEST_F(AlertEditorTest, EscapeAndCancelApplyNothing) {
    AlertEditor editor(model(), folderDraft(), [this] { ++closes; });
    editor.show();
    // The callback merely counts here, so the editor outlives Cancel and can take Escape too: one
    // request from each makes two.
    editor.cancelButton()->click();
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(watch().rules().empty());
}

TEST_F(AlertEditorTest, TheWindowShowsTheSheetForItsDraft) {
    ContentView view(model(), {});
    view.show();
    EXPECT_EQ(view.alertEditor(), nullptr);
    // The view answers the new draft within this call; no events are processed before the sheet is
    // looked up. The path is a mount point, hence the title about a disk getting full.
    watch().draft("/media/ann/Data", false);
    AlertEditor* editor = view.alertEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->content().title, "Alert when \u201CData\u201D gets full");
    // A second draft replaces the sheet and stays set.
    watch().draft("/media/ann/Data/Projects", false);
    ASSERT_NE(view.alertEditor(), nullptr);
    // Ending a sheet clears the draft, as Cancel does below. Taking down the replaced sheet must
    // not do that to the draft that has just been set.
    EXPECT_NE(watch().windowDraft(), nullptr);
    view.alertEditor()->cancelButton()->click();
    // No event loop runs here, so objects waiting for deferred deletion are deleted by hand before
    // the view is asked for its sheet again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(watch().windowDraft(), nullptr);
    EXPECT_EQ(view.alertEditor(), nullptr);
}

}  // namespace
}  // namespace ferrowind
