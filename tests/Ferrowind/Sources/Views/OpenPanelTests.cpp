/*
 * Checks the folder dialog that confirms access to one place: the path rule, the refusal it leads
 * to, and the dialog that applies both. A folder strictly inside the place is refused, while the
 * place itself, its parents and unrelated folders pass. The dialog tests use a temporary folder as
 * the place and type paths into Qt's own name field, then accept or reject. OpenPanel::run reports
 * through a callback, which must be called exactly once per run.
 */
#include "Ferrowind/Sources/Views/OpenPanel.hpp"

#include <filesystem>

#include <QApplication>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include "Ferrowind/Sources/Views/OpenPanelDialog.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

using sablemere::FileURL;

// QApplication keeps references to argc and argv, so they are static and last as long as it does.
// Only one application object may exist in a process, hence an existing one is reused.
QApplication& application() {
    static int argc = 1;
    static char name[] = "tests_UI";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance());
        return existing ? existing : new QApplication(argc, argv);
    }();
    return *app;
}

// Paths are compared in normalised form: /media/ann/./x/../Data counts as /media/ann/Data, and
// Data/./Users/.. counts as Data, so it is the place and not inside it. DataBackup passes because
// the match must end at a slash. For the place /, /home lies inside.
TEST(OpenPanel, RefusesOnlyWhatLiesInsideTheConfirmedPlace) {
    struct Case { std::string_view url, location; bool enabled; };
    for (const auto& [url, location, enabled] : {
             Case{"/media/ann/Data", "/media/ann/Data", true},
             Case{"/media/ann/Data/Users", "/media/ann/Data", false},
             Case{"/media/ann/Data/Users/ann/x", "/media/ann/Data", false},
             Case{"/media/ann/DataBackup", "/media/ann/Data", true},
             Case{"/media/ann", "/media/ann/Data", true},
             Case{"/home", "/media/ann/Data", true},
             Case{"/", "/", true},
             Case{"/home", "/", false},
             Case{"/media/ann/Data/Users", "/media/ann/Data/", false},
             Case{"/media/ann/Data/", "/media/ann/./x/../Data", true},
             Case{"/media/ann/Data/./Users/..", "/media/ann/Data", true},
         }) {
        EXPECT_EQ(OpenPanel::isEnabled(FileURL::directory(std::string(url)), FileURL::directory(std::string(location))),
                  enabled)
            << url << " in " << location;
    }
}

// None means the choice may go ahead, also for a parent such as /media. A refusal names the place
// by its last path part, Data.
TEST(OpenPanel, TheRefusalSendsTheUserBackToThePlace) {
    const OpenPanel::ConfirmationDelegate delegate(FileURL::directory("/media/ann/Data"));
    EXPECT_EQ(delegate.validate(FileURL::directory("/media/ann/Data")), std::nullopt);
    EXPECT_EQ(delegate.validate(FileURL::directory("/media")), std::nullopt);
    const auto refusal = delegate.validate(FileURL::directory("/media/ann/Data/Users"));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->domain, "ferrowind");
    EXPECT_EQ(refusal->code, 1);
    EXPECT_EQ(refusal->description, "Go back to \u201cData\u201d and click Scan.");
    EXPECT_EQ(refusal->recoverySuggestion,
              "This dialog confirms access to \u201cData\u201d. To give access to only some of its folders, click "
              "Cancel and use Choose Folder\u2026");
}

class OpenPanelDialogTest : public ::testing::Test {
protected:
    OpenPanelDialogTest() { application(); }
    OpenPanelRequest confirming() const {
        return {FileURL::directory(root.path().string()), "Click Scan to let Ferrowind read \u201cplace\u201d.", true};
    }
    std::string sub() const {
        std::filesystem::create_directories(root.path() / "inside");
        return (root.path() / "inside").string();
    }
    const sablemere::testing::TemporaryFolder root{"ferrowind-open-panel"};
};

TEST_F(OpenPanelDialogTest, ATypedPathInsideThePlaceIsRefusedAndTheDialogStays) {
    const std::string inside = sub();
    OpenPanelDialog dialog(confirming());
    int refusals = 0;
    dialog.showRefusal = [&](const OpenPanel::Refusal&) { ++refusals; };
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), "Scan");
    EXPECT_EQ(dialog.messageLabel()->text(), QString::fromStdString(confirming().message));
    EXPECT_EQ(dialog.messageLabel()->textFormat(), Qt::PlainText);
    dialog.show();
    // fileNameEdit is the object name inside Qt's own file dialog; a native dialog would have no
    // such child.
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(inside));
    dialog.accept();
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(dialog.isVisible());
    // 0 is also the result of a cancelled dialog, so only the visibility check above tells a
    // refusal from a cancel.
    EXPECT_EQ(dialog.result(), 0);

    edit->setText(QString::fromStdString(root.path().string()));
    dialog.accept();
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.chosenURL());
    EXPECT_EQ(dialog.chosenURL()->fileSystemPath(), root.path().string());
}

TEST_F(OpenPanelDialogTest, FoldersInsideThePlaceAreGreyedOut) {
    const std::string inside = sub();
    OpenPanelDialog dialog(confirming());
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(dialog.proxyModel());
    ASSERT_NE(proxy, nullptr);
    auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
    ASSERT_NE(files, nullptr);
    const QModelIndex insideIndex = proxy->mapFromSource(files->index(QString::fromStdString(inside)));
    const QModelIndex placeIndex = proxy->mapFromSource(files->index(QString::fromStdString(root.path().string())));
    ASSERT_TRUE(insideIndex.isValid());
    ASSERT_TRUE(placeIndex.isValid());
    EXPECT_FALSE(proxy->flags(insideIndex).testFlag(Qt::ItemIsEnabled));
    EXPECT_TRUE(proxy->flags(placeIndex).testFlag(Qt::ItemIsEnabled));
}

// Without a starting folder there is no place to be inside of, so neither the delegate nor the
// greying proxy is installed, although the request's last field is true as in the other tests.
TEST_F(OpenPanelDialogTest, WithoutADirectoryNothingIsConfirmed) {
    OpenPanelDialog dialog({std::nullopt, "Choose a folder or volume to scan.", true});
    EXPECT_FALSE(dialog.delegate());
    EXPECT_EQ(dialog.proxyModel(), nullptr);
}

TEST_F(OpenPanelDialogTest, RunAnswersOnceNoneOnCancelAndTheFolderOnScan) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    const auto runOnce = [&](bool accept) {
        int calls = 0;
        std::optional<FileURL> answer;
        // run gets no parent and returns while the dialog is still open; the dialog is then found
        // as a child of the shown window.
        OpenPanel::run(confirming(), [&](std::optional<FileURL> chosen) {
            ++calls;
            answer = std::move(chosen);
        });
        auto* dialog = window.findChild<OpenPanelDialog*>();
        EXPECT_NE(dialog, nullptr);
        // ASSERT_NE works only in functions returning void, so the lambda checks and leaves by
        // hand.
        if (dialog == nullptr) return std::pair{calls, answer};
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        if (accept) {
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(root.path().string()));
            dialog->accept();
        } else {
            dialog->reject();
        }
        // A second close must not answer again.
        static_cast<QDialog*>(dialog)->reject();
        // No event loop runs here, so the deferred deletion has to be pushed through. It removes
        // the dialog before calls and answer, which its callback refers to, go out of scope, and
        // lets the second run find its own dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return std::pair{calls, answer};
    };
    const auto [cancelCalls, cancelled] = runOnce(false);
    EXPECT_EQ(cancelCalls, 1);
    EXPECT_EQ(cancelled, std::nullopt);
    const auto [scanCalls, chosen] = runOnce(true);
    EXPECT_EQ(scanCalls, 1);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->fileSystemPath(), root.path().string());
    EXPECT_EQ(window.findChild<OpenPanelDialog*>(), nullptr);
}

}  // namespace
}  // namespace ferrowind
