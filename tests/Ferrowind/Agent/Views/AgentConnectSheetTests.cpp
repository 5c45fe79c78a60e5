// The Connect an Agent sheet and its presentation by the main window's content.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "Ferrowind/Agent/AgentConnectEntry.hpp"
#include "Ferrowind/Agent/Views/AgentConnectSheet.hpp"
#include "Ferrowind/Shell/Views/ContentView.hpp"
#include "Ferrowind/Widgets/SheetLayout.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

using windowtest::WindowTest;

// The space and the apostrophe make this a path that a shell would split or misread unless it is
// quoted.
const std::string executable = "/opt/My Tools/it's ferrowind";

TEST(AgentConnectSheet, CopyLeavesOnlyTheLastEntryOnTheClipboard) {
    shelltest::application();
    AgentConnectSheet sheet(nullptr, nullptr, executable);
    ASSERT_EQ(sheet.copyButtons().size(), 2U);
    // Text already on the clipboard shows that a click replaces it. The expected strings come from
    // AgentConnectEntry itself, so this test covers which button copies which entry, not the
    // wording.
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    sheet.copyButtons()[0]->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), AgentConnectEntry::agentRequest(executable));
    sheet.copyButtons()[1]->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), AgentConnectEntry::linkCommand(executable));
}

TEST(AgentConnectSheet, TextsArePlainSelectableAndTheSheetIs600Wide) {
    shelltest::application();
    // The path looks like markup. A label that read it as rich text would show a bold x, so the
    // loop expects plain text with the tags intact, inside single quotes.
    AgentConnectSheet sheet(nullptr, nullptr, "/tmp/<b>x</b>/ferrowind");
    sheet.show();
    EXPECT_EQ(sheet.width(), 600);
    ASSERT_EQ(sheet.texts().size(), 2U);
    for (QLabel* text : sheet.texts()) {
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(text->text().contains(QStringLiteral("'/tmp/<b>x</b>/ferrowind'")));
    }
    EXPECT_EQ(sheet.findChild<SheetLayout*>()->titleLabel()->text(), QStringLiteral("Connect an Agent"));
}

class AgentConnectPresentation : public WindowTest {};

TEST_F(AgentConnectPresentation, ShownWhileTheModelAsksAndDoneClearsIt) {
    ContentView view(model(), {});
    view.show();
    EXPECT_EQ(view.agentConnectSheet(), nullptr);
    model().setShowsAgentConnect(true);
    AgentConnectSheet* sheet = view.agentConnectSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The click has to reach the model as well as the sheet: showsAgentConnect() must be false
    // afterwards, or the model would still ask for a sheet that is gone.
    sheet->findChild<DoneButton*>()->click();
    // No event loop runs here, so pending deferred deletes are delivered by hand before the view
    // is asked for its sheet. The local pointer must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(model().showsAgentConnect());
    EXPECT_EQ(view.agentConnectSheet(), nullptr);

    // Cleared by the model, the sheet closes too.
    model().setShowsAgentConnect(true);
    ASSERT_NE(view.agentConnectSheet(), nullptr);
    model().setShowsAgentConnect(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.agentConnectSheet(), nullptr);
}

}  // namespace
}  // namespace ferrowind
