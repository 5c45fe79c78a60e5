// The alert editor sheet over a real model's space watch.
#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Alerts/Views/AlertEditor.hpp"
#include "Ferrowind/Shell/Views/ContentView.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

using sablemere::HistoryPeriod;
using sablemere::SpaceAlert;

class AlertEditorTest : public windowtest::WindowTest {
protected:
    AlertEditorTest() {
        TextLocale::setCurrent(TextLocale::enUS());
        machine.mount("/media/ann/Data", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "DATA-UUID", std::string("Data"));
        machine.capacity("/media/ann/Data", 1000, 500);
        model().disks().refresh();
    }
    ~AlertEditorTest() override { TextLocale::setCurrent(std::nullopt); }

    SpaceWatch& watch() { return model().spaceWatch(); }
    std::shared_ptr<AlertDraft> folderDraft() {
        return std::make_shared<AlertDraft>(AlertTarget{"/media/ann/Data/Projects", "Projects", false},
                                            watch().rules("/media/ann/Data/Projects"));
    }
    // One edit of the whole text, as a paste would make it.
    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        field->insert(text);
    }
    int closes = 0;
};

TEST_F(AlertEditorTest, TypedSizesWriteTheDraftOnlyWhenTheyReadAsASizeInRange) {
    auto draft = folderDraft();
    AlertEditor editor(model(), draft, [this] { ++closes; });
    QLineEdit* size = editor.rows()[0].field;
    EXPECT_EQ(size->text(), "50");
    for (const char* bad : {"1e12", "inf", "nan", "99999999999", "abc"}) {
        type(size, bad);
        EXPECT_EQ(draft->gigabytes(), 50) << bad;
    }
    type(size, "2.5");
    EXPECT_EQ(draft->gigabytes(), 2.5);
    editor.rows()[1].toggle->click();
    type(editor.rows()[1].field, "150");
    EXPECT_EQ(draft->sharePercent(), 150);
}

TEST_F(AlertEditorTest, ADecimalCommaInAGermanLocale) {
    TextLocale::setCurrent(std::nullopt);
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto draft = folderDraft();
    {
        AlertEditor editor(model(), draft, {});
        type(editor.rows()[0].field, "12,5");
        EXPECT_EQ(draft->gigabytes(), 12.5);
    }
    QLocale::setDefault(previous);
}

TEST_F(AlertEditorTest, SwitchesRowsPrimaryButtonAndSaving) {
    auto draft = folderDraft();
    AlertEditor editor(model(), draft, [this] { ++closes; });
    ASSERT_EQ(editor.rows().size(), 3U);
    EXPECT_EQ(editor.primaryButton()->text(), "Add Alert");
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
    editor.rows()[2].period->setCurrentIndex(3);
    emit editor.rows()[2].period->activated(3);
    EXPECT_EQ(draft->growth()[0].period, HistoryPeriod::month);
    editor.primaryButton()->click();
    EXPECT_EQ(closes, 1);
    const auto rules = watch().rules("/media/ann/Data/Projects");
    ASSERT_EQ(rules.size(), 1U);
    EXPECT_EQ(rules[0].condition, SpaceAlert::Condition::growth(10'000'000'000, HistoryPeriod::month));

    // Opened again: "Save", enabled with every rule off, and saving removes the rules.
    AlertEditor again(model(), folderDraft(), [this] { ++closes; });
    EXPECT_EQ(again.primaryButton()->text(), "Save");
    again.rows()[2].toggle->click();
    EXPECT_TRUE(again.primaryButton()->isEnabled());
    again.primaryButton()->click();
    EXPECT_TRUE(watch().rules("/media/ann/Data/Projects").empty());
}

TEST_F(AlertEditorTest, RulesTheStoreCannotTakeKeepTheSheetOpenAndSayWhy) {
    // A folder where the lock file belongs stops every writer, root included.
    const std::filesystem::path lock = suite->file().string() + ".lock";
    std::filesystem::remove(lock);
    std::filesystem::create_directories(lock / "inside");
    QWidget window;
    auto* editor = new AlertEditor(model(), folderDraft(), [this] { ++closes; }, &window);
    editor->primaryButton()->click();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(watch().rules().empty());
    const auto boxes = window.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(boxes[0]->text(), "The alerts couldn't be saved");
    EXPECT_EQ(boxes[0]->informativeText().toStdString(),
              "Ferrowind can't write " + suite->file().string() +
                  " (Is a directory), so nothing was changed. Fix the file, then try again.");
    boxes[0]->close();

    std::filesystem::remove_all(lock);
    editor->primaryButton()->click();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(watch().rules().size(), 1U);
}

TEST_F(AlertEditorTest, EscapeAndCancelApplyNothing) {
    AlertEditor editor(model(), folderDraft(), [this] { ++closes; });
    editor.show();
    editor.cancelButton()->click();
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(watch().rules().empty());
}

TEST_F(AlertEditorTest, TheWindowShowsTheSheetForItsDraft) {
    ContentView view(model(), {});
    view.show();
    EXPECT_EQ(view.alertEditor(), nullptr);
    watch().draft("/media/ann/Data", false);
    AlertEditor* editor = view.alertEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->content().title, "Alert when \u201CData\u201D gets full");
    // A second draft replaces the sheet and stays set.
    watch().draft("/media/ann/Data/Projects", false);
    ASSERT_NE(view.alertEditor(), nullptr);
    EXPECT_NE(watch().windowDraft(), nullptr);
    view.alertEditor()->cancelButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(watch().windowDraft(), nullptr);
    EXPECT_EQ(view.alertEditor(), nullptr);
}

}  // namespace
}  // namespace ferrowind
