// Help › About Ferrowind: what the program is, its licence as the project states it, and its documents.
#include "Ferrowind/Shell/Views/AboutDialog.hpp"

#include <QPushButton>
#include <gtest/gtest.h>

#include "Ferrowind/Shell/DocumentOpener.hpp"
#include "Ferrowind/Shell/Views/DocumentOpenFailure.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

using namespace ferrowind;

// The button callback stores URLs instead of opening anything, so the test can check which
// document each button hands over without starting a viewer.
TEST(AboutDialog, NamesTheProgramItsVersionWhatItIsItsLicenceAndItsDocuments) {
    shelltest::application();
    std::vector<std::string> opened;
    AboutDialog dialog({{"Ferrowind Support", "file:///doc/README.md"}, {"Privacy Policy", "file:///doc/PRIVACY.md"}},
                       [&](const AboutDialog::Document& document) { opened.push_back(document.url); });
    EXPECT_EQ(dialog.windowTitle(), "About Ferrowind");
    // The whole list is compared, order included: name, version, summary, licence line, then one
    // entry per document. The licence goes through the same two functions the dialog has, so the
    // test holds whatever licence the build is configured with.
    EXPECT_EQ(dialog.texts(), (std::vector<QString>{"Ferrowind", QStringLiteral("Version ") + FERROWIND_VERSION,
                                                    QString::fromStdString(AboutDialog::summary()),
                                                    QString::fromStdString(AboutDialog::licenceText(
                                                        AboutDialog::configuredLicence())),
                                                    "Ferrowind Support", "Privacy Policy"}));
    ASSERT_EQ(dialog.documentButtons().size(), 2u);
    // Clicked in reverse, so the recorded order shows that each button is bound to its own
    // document.
    dialog.documentButtons()[1]->click();
    dialog.documentButtons()[0]->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"file:///doc/PRIVACY.md", "file:///doc/README.md"}));
    EXPECT_EQ(dialog.documentButtons()[0]->toolTip(), ItemStyle::plainToolTip(std::string("/doc/README.md")));
    // Wide enough that a window manager's title bar shows the whole title.
    EXPECT_GT(dialog.minimumWidth(), dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) * 2);
}

TEST(AboutDialog, TheLicenceIsTheOneTheBuildNamesAndNoneIsInventedOtherwise) {
    shelltest::application();
    // An empty identifier gives a full sentence, not a bare "Licence:" label.
    EXPECT_EQ(AboutDialog::licenceText(""), "No licence is stated for this copy of Ferrowind.");
    EXPECT_EQ(AboutDialog::licenceText("GPL-3.0-or-later"), "Licence: GPL-3.0-or-later");
    EXPECT_EQ(AboutDialog::summary(), "See what takes the space on your disks and how it changes.");
}

TEST(DocumentOpenFailure, SaysWhichDocumentWhyAndWhereAsPlainText) {
    shelltest::application();
    // The path carries markup on purpose: shown as rich text, the tags would vanish and the user
    // would read a path that doesn't exist.
    const DocumentOpener::Failure failure{DocumentOpener::Failure::Reason::handlerFailed, 4, "/doc/<b>PRIVACY</b>.md"};
    DocumentOpenFailure box("Privacy Policy", failure);
    EXPECT_EQ(box.windowTitle(), "Privacy Policy");
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
    EXPECT_EQ(box.text().toStdString(),
              "\u201cPrivacy Policy\u201d couldn't be opened.\n\n" + DocumentOpener::explanation(failure));
    EXPECT_TRUE(box.text().endsWith("/doc/<b>PRIVACY</b>.md"));
}
