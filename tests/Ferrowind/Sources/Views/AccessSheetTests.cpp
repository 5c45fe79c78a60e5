/*
 * Builds access sheets from hand-made requests and checks their wording, step count, thumbnail
 * buttons and keyboard handling. The request decides what appears: a possible question about
 * protected data adds a second step, and a remembered confirmation changes the note. The disk name
 * carries markup characters, so a step that showed it unescaped would fail the comparison.
 */
#include "Ferrowind/Sources/Views/AccessSheet.hpp"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "Ferrowind/Sources/Views/AccessStep.hpp"
#include "Ferrowind/Widgets/SheetLayout.hpp"
#include "Ferrowind/Sources/Views/WindowThumbnail.hpp"
#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

using namespace ferrowind;

namespace {

AccessRequest request(bool twoSteps, bool remembered) {
    AccessRequest made;
    made.title = "Allow Ferrowind to read \u201C<b>Disk</b> & more\u201D";
    made.place = "\u201C<b>Disk</b> & more\u201D";
    made.mayAskAboutProtectedData = twoSteps;
    made.isRemembered = remembered;
    return made;
}

// Searches all levels of children and returns each label's source text, so rich text comes back
// with its tags and entities.
QStringList texts(const QWidget& widget) {
    QStringList found;
    for (const auto* label : widget.findChildren<QLabel*>()) found << label->text();
    return found;
}

}  // namespace

TEST(AccessSheet, OneStepOnLinuxInItsWords) {
    // Widgets can be built only once a QApplication exists.
    shelltest::application();
    AccessSheet sheet(request(false, true), nullptr, nullptr);
    EXPECT_EQ(sheet.findChildren<AccessStep*>().size(), 1);
    EXPECT_EQ(sheet.frame()->messageLabel()->text(),
              "Ferrowind reads a disk only after you confirm it. A window comes next; here is what to do.");
    EXPECT_TRUE(texts(sheet).contains(
        "Ferrowind remembers your confirmation: you do this once for each disk. It only reads."));
    // The place is shown exactly, markup and all, with only "Scan" in bold.
    EXPECT_TRUE(texts(sheet).contains(
        "A window shows \u201C&lt;b&gt;Disk&lt;/b&gt; &amp; more\u201D. Click <b>Scan</b>."));
    // The title holds the same name unescaped; plain text format keeps its markup from being
    // rendered.
    EXPECT_EQ(sheet.frame()->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet.width(), AccessSheet::sheetWidth);
    const auto thumbnails = sheet.findChildren<WindowThumbnail*>();
    ASSERT_EQ(thumbnails.size(), 1);
    EXPECT_EQ(thumbnails[0]->buttons(), (QStringList{"Cancel", "Scan"}));
}

TEST(AccessSheet, TwoStepsAndTheHomeNote) {
    shelltest::application();
    AccessSheet sheet(request(true, false), nullptr, nullptr);
    EXPECT_EQ(sheet.findChildren<AccessStep*>().size(), 2);
    EXPECT_TRUE(texts(sheet).contains("Ferrowind only reads, and nothing leaves this computer."));
    const auto thumbnails = sheet.findChildren<WindowThumbnail*>();
    ASSERT_EQ(thumbnails.size(), 2);
    EXPECT_EQ(thumbnails[1]->buttons(), (QStringList{"Don\u2019t Allow", "Allow"}));
}

TEST(AccessSheet, EscapeCancelsAndReturnContinuesOnce) {
    shelltest::application();
    struct Case {
        Qt::Key key;
        int proceeds, cancels;
    };
    for (const auto c : {Case{Qt::Key_Escape, 0, 1}, Case{Qt::Key_Return, 1, 0}}) {
        int proceeds = 0, cancels = 0;
        // The counters are declared before the sheet, so the references its callbacks hold stay
        // valid until it is destroyed. Both are checked for each key: Return must give 1 and 0, so
        // closing the sheet after proceeding must not also report a cancel.
        AccessSheet sheet(request(false, false), [&] { ++proceeds; }, [&] { ++cancels; });
        sheet.show();
        QApplication::processEvents();
        QTest::keyClick(&sheet, c.key);
        QApplication::processEvents();
        EXPECT_EQ(proceeds, c.proceeds) << c.key;
        EXPECT_EQ(cancels, c.cancels) << c.key;
        EXPECT_FALSE(sheet.isVisible());
    }
}
