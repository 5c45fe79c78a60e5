/*
 * Shows a SheetLayout inside a real dialog and measures, in the frame's own coordinates, where
 * title, message, content, buttons and accessory end up. The later tests send Return to the dialog
 * and watch which button is clicked and whether the sheet closes. Geometry is read only after
 * events have run, because the layouts settle then.
 */
#include "Ferrowind/Widgets/SheetLayout.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

using namespace ferrowind;

namespace {

// Content, button row and accessory are handed over to the frame, which has the dialog as its
// parent. The pointers frame and done are therefore only borrowed and are valid as long as the
// dialog lives.
struct Sheet {
    // Members are initialised in the order they are declared, and a QWidget can't be built before
    // the QApplication, so this has to stay ahead of the dialog.
    QApplication& application = shelltest::application();
    QDialog dialog;
    SheetLayout* frame = nullptr;
    DoneButton* done = nullptr;

    Sheet(std::optional<QString> message, bool edgeToEdge, bool withAccessory) {
        auto buttons = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(buttons.get());
        // Without margins of its own the row ends where its button does, so the distances measured
        // later are the frame's paddings alone.
        row->setContentsMargins(0, 0, 0, 0);
        done = new DoneButton;
        row->addWidget(done);
        auto content = std::make_unique<QWidget>();
        content->setMinimumHeight(80);
        std::unique_ptr<QWidget> accessory;
        if (withAccessory) accessory = std::make_unique<QCheckBox>(QStringLiteral("An accessory with a long title"));
        frame = new SheetLayout(QStringLiteral("Title <b>as is</b>"), std::move(message), edgeToEdge,
                                std::move(content), std::move(buttons), std::move(accessory), &dialog);
        auto* layout = new QVBoxLayout(&dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        dialog.resize(420, 260);
        dialog.show();
        QApplication::processEvents();
    }
    QRect inFrame(QWidget* widget) const { return QRect(widget->mapTo(frame, QPoint(0, 0)), widget->size()); }
};

}  // namespace

TEST(SheetLayout, PaddingsAroundHeaderContentAndButtons) {
    struct Case {
        bool message, edgeToEdge;
        int sides, headerGap, buttonGap;
    };
    // The numbers are side padding, gap under the header and gap above the buttons. Edge to edge
    // brings the content to 0, 0 and 4, while the title and the buttons keep their 20 pixels from
    // the frame.
    for (const Case c : {Case{false, false, 20, 14, 20}, Case{true, false, 20, 14, 20}, Case{false, true, 0, 0, 4},
                         Case{true, true, 0, 0, 4}}) {
        Sheet sheet(c.message ? std::optional(QStringLiteral("A message")) : std::nullopt, c.edgeToEdge, false);
        SCOPED_TRACE(testing::Message() << "message " << c.message << ", edge to edge " << c.edgeToEdge);
        const QRect title = sheet.inFrame(sheet.frame->titleLabel());
        EXPECT_EQ(title.top(), 20);
        EXPECT_EQ(title.left(), 20);
        EXPECT_EQ(sheet.frame->messageLabel() != nullptr, c.message);
        // The header ends with the message if there is one, otherwise with the title, and the
        // content's gap is measured from that.
        const QRect header = c.message ? sheet.inFrame(sheet.frame->messageLabel()) : title;
        if (c.message) {
            EXPECT_EQ(header.top() - title.bottom() - 1, 4);
        }
        const QRect content = sheet.inFrame(sheet.frame->content());
        EXPECT_EQ(content.left(), c.sides);
        // The - 1 is there because QRect::right() and bottom() name the last pixel inside: in a
        // frame 420 wide, content ending at pixel 399 leaves 420 - 399 - 1 = 20.
        EXPECT_EQ(sheet.frame->width() - content.right() - 1, c.sides);
        EXPECT_EQ(content.top() - header.bottom() - 1, c.headerGap);
        const QRect buttons = sheet.inFrame(sheet.frame->buttons());
        EXPECT_EQ(sheet.frame->width() - buttons.right() - 1, 20);
        EXPECT_EQ(sheet.frame->height() - buttons.bottom() - 1, 20);
        // The bottom row is centred vertically, so its top gap is measured from the row's tallest item.
        EXPECT_EQ(buttons.top() - content.bottom() - 1, c.buttonGap);
    }
}

TEST(SheetLayout, TitleAndMessageArePlainText) {
    Sheet sheet(QStringLiteral("<i>x</i>"), false, false);
    // QLabel::text() returns the tags whatever the format is, so it's the format checks that show
    // the markup isn't interpreted.
    EXPECT_EQ(sheet.frame->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet.frame->messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet.frame->titleLabel()->text(), "Title <b>as is</b>");
}

TEST(SheetLayout, ButtonsStayRightAndClearOfTheAccessory) {
    for (const bool accessory : {false, true}) {
        Sheet sheet(std::nullopt, false, accessory);
        const QRect buttons = sheet.inFrame(sheet.frame->buttons());
        EXPECT_EQ(sheet.frame->width() - buttons.right() - 1, 20);
        if (accessory) {
            const QRect left = sheet.inFrame(sheet.frame->accessory());
            EXPECT_EQ(left.left(), 20);
            EXPECT_GE(buttons.left() - left.right() - 1, 12);
        }
    }
    // However narrow the sheet, the gap stays.
    Sheet narrow(std::nullopt, false, true);
    // The sheet is already on screen, so the events have to run again before the new positions can
    // be read.
    narrow.dialog.resize(100, 260);
    QApplication::processEvents();
    const QRect buttons = narrow.inFrame(narrow.frame->buttons());
    const QRect left = narrow.inFrame(narrow.frame->accessory());
    EXPECT_GE(buttons.left() - left.right() - 1, 12);
}

TEST(SheetLayout, ReturnPressesDoneWhichClosesTheSheet) {
    Sheet sheet(std::nullopt, false, false);
    EXPECT_EQ(sheet.done->text(), "Done");
    EXPECT_TRUE(sheet.done->isDefault());
    QSignalSpy clicked(sheet.done, &QPushButton::clicked);
    // The key goes to the dialog, not to the button: QDialog passes Return on to its default
    // button. Sheet connects nothing to that button, so the accepted result comes from the widgets
    // under test.
    QTest::keyClick(&sheet.dialog, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(sheet.dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.dialog.isVisible());
}

TEST(SheetLayout, AnotherDefaultButtonTakesReturn) {
    Sheet sheet(std::nullopt, false, false);
    auto* other = new QPushButton(QStringLiteral("Other"), sheet.frame->buttons());
    sheet.frame->buttons()->layout()->addWidget(other);
    // A dialog has one default button at a time, so this takes the role away from Done.
    other->setDefault(true);
    // A child added to a window already on screen starts out hidden, and QDialog clicks the
    // default button only if it is visible, so this must come before the key press.
    other->show();
    QSignalSpy doneClicks(sheet.done, &QPushButton::clicked);
    QSignalSpy otherClicks(other, &QPushButton::clicked);
    QTest::keyClick(&sheet.dialog, Qt::Key_Return);
    EXPECT_EQ(doneClicks.count(), 0);
    EXPECT_EQ(otherClicks.count(), 1);
}
