/*
 * Checks what KeyMonitor::contextFor reports about a widget and the window around it. The widget
 * is passed in directly, so no key is pressed and no focus is needed. The first test walks a table
 * of widgets in windows that are never shown; the second shows a window and a dialog, because the
 * modal flag follows the dialog's visibility.
 */
#include "Ferrowind/Shell/Views/KeyMonitor.hpp"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

using namespace ferrowind;

namespace {

// The flags that differ between cases, filled by position: {true, true, false} is a text field in
// a tool window.
struct Expected {
    bool toolWindow;
    bool textField;
    bool button;
};

}  // namespace

// The key handler's decisions hang on these flags: Return belongs to a focused field or button, and keys in
// tool windows are not the main window's.
TEST(KeyMonitor, TellsWhereAKeyWasPressed) {
    shelltest::application();
    struct Case {
        const char* what;
        Qt::WindowType windowType;
        std::function<QWidget*(QWidget*)> make;
        Expected expected;
    };
    // A popup counts as a tool window too, as the last row expects.
    const std::vector<Case> cases = {
        {"line edit", Qt::Window, [](QWidget* w) { return new QLineEdit(w); }, {false, true, false}},
        {"plain text edit", Qt::Window, [](QWidget* w) { return new QPlainTextEdit(w); }, {false, true, false}},
        {"push button", Qt::Window, [](QWidget* w) { return new QPushButton("Open", w); }, {false, false, true}},
        {"label", Qt::Window, [](QWidget* w) { return new QLabel("x", w); }, {false, false, false}},
        {"field in a tool window", Qt::Tool, [](QWidget* w) { return new QLineEdit(w); }, {true, true, false}},
        {"label in a popup", Qt::Popup, [](QWidget* w) { return new QLabel("x", w); }, {true, false, false}},
    };
    for (const auto& c : cases) {
        QWidget window(nullptr, c.windowType);
        auto* layout = new QVBoxLayout(&window);
        QWidget* widget = c.make(&window);
        layout->addWidget(widget);
        const auto context = KeyMonitor::contextFor(widget);
        EXPECT_TRUE(context.hasWindow) << c.what;
        EXPECT_EQ(context.isToolWindow, c.expected.toolWindow) << c.what;
        EXPECT_EQ(context.focusInTextField, c.expected.textField) << c.what;
        EXPECT_EQ(context.focusOnButton, c.expected.button) << c.what;
        EXPECT_FALSE(context.hasModalDialog) << c.what;
    }
}

TEST(KeyMonitor, SeesAModalDialogOverTheWindow) {
    shelltest::application();
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    // Declared after its parent so that it is destroyed first; otherwise the window would delete a
    // dialog that lives on the stack.
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    EXPECT_TRUE(KeyMonitor::contextFor(field).hasModalDialog);
    // Hiding is enough to clear the flag, although the dialog still exists as the window's child.
    sheet.hide();
    EXPECT_FALSE(KeyMonitor::contextFor(field).hasModalDialog);
}
