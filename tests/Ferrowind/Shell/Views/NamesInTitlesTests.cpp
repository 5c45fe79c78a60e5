// Names with "&" in the titles of menu items, buttons and tool bar actions: the letters of the name show, no
// letter is taken for a shortcut; where a widget shows text as it is (window titles, labels), the name is
// not doubled either.
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <string>
#include <tuple>
#include <gtest/gtest.h>

#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Alerts/Views/AlertEditor.hpp"
#include "Ferrowind/Alerts/Views/AlertPlaceRow.hpp"
#include "Ferrowind/Alerts/Views/AlertsSettings.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "Ferrowind/Shell/Views/ContentView.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

/// What a menu item or button shows of its text: "&&" is one "&", a single "&" marks the next letter as the
/// shortcut and is not shown.
QString shownTitle(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (++i == text.size()) break;
        }
        shown += text[i];
    }
    return shown;
}

enum class Site {
    addAlertItem,     // Settings › Alerts › Add Alert: the item of a disk
    alertSheetTitle,  // the sheet that item opens: a window title, shown as it is
    alertPlaceName,   // the row of the disk's alert: a label, shown as it is
    toolBarAction,    // the tool bar over the disk list: the open source's name
    toolBarButton,    // the button the tool bar shows for that action
};

/// The text a site holds, whether the widget reads shortcut letters from it, and what it must show.
struct Held {
    QString text;
    bool readsShortcuts = true;
    std::string expected;
};

class NamesInTitles : public windowtest::WindowTest, public ::testing::WithParamInterface<std::tuple<Site, const char*>> {
protected:
    NamesInTitles() { TextLocale::setCurrent(TextLocale::enUS()); }
    ~NamesInTitles() override {
        view.reset();
        if (source) source->stopAccessing();
        TextLocale::setCurrent(std::nullopt);
    }

    /// A disk mounted at /mnt/NAME, without a label: its name is the mount point's.
    void mountDisk(const std::string& name) {
        mountPoint = "/mnt/" + name;
        machine.mount(mountPoint, "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "MEDIA-UUID");
        machine.capacity(mountPoint, 1000, 200);
        model().disks().refresh();
    }

    Held alertSettings(Site site, const std::string& name) {
        mountDisk(name);
        AlertsSettings pane(model());
        const std::string item = "Disk \u201C" + name + "\u201D\u2026";
        QAction* disk = nullptr;
        for (QAction* action : pane.addMenu()->actions()) {
            if (shownTitle(action->text()) == QString::fromStdString(item)) disk = action;
        }
        if (!disk) {
            ADD_FAILURE() << "no item of the Add Alert menu shows " << item;
            return {};
        }
        if (site == Site::addAlertItem) return {disk->text(), true, item};
        if (site == Site::alertSheetTitle) {
            disk->trigger();
            if (!pane.editor()) {
                ADD_FAILURE() << "the item opened no sheet";
                return {};
            }
            return {pane.editor()->windowTitle(), false, "Alert when \u201C" + name + "\u201D gets full"};
        }
        model().spaceWatch().setRule(mountPoint, sablemere::SpaceAlert::Condition::diskUsed(90));
        if (pane.rows().size() != 1) {
            ADD_FAILURE() << pane.rows().size() << " rows";
            return {};
        }
        return {pane.rows()[0]->nameLabel()->text(), false, name};
    }

    Held toolBar(Site site, const std::string& name) {
        source = folderSource(path(name));
        model().setSource(source);
        model().setShowsDiskList(true);
        view = std::make_unique<ContentView>(model(), ContentView::Actions{});
        view->resize(1320, 800);
        view->show();
        QAction& action = view->toolBarAction();
        if (site == Site::toolBarAction) return {action.text(), true, name};
        auto* button = qobject_cast<QToolButton*>(view->toolBar().widgetForAction(&action));
        if (!button) {
            ADD_FAILURE() << "the tool bar shows no button for its action";
            return {};
        }
        return {button->text(), true, name};
    }

    std::string mountPoint;
    std::shared_ptr<ScanSource> source;
    std::unique_ptr<ContentView> view;
};

TEST_P(NamesInTitles, TheNameShowsAsItIs) {
    const auto [site, name] = GetParam();
    const Held held = site == Site::toolBarAction || site == Site::toolBarButton ? toolBar(site, name)
                                                                                 : alertSettings(site, name);
    const QString expected = QString::fromStdString(held.expected);
    if (held.readsShortcuts) {
        EXPECT_EQ(shownTitle(held.text), expected) << held.text.toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(held.text).isEmpty()) << held.text.toStdString();
    } else {
        EXPECT_EQ(held.text, expected);
    }
}

std::string caseName(const ::testing::TestParamInfo<NamesInTitles::ParamType>& info) {
    static const char* const sites[] = {"AddAlertItem", "AlertSheetTitle", "AlertPlaceName", "ToolBarAction",
                                        "ToolBarButton"};
    return sites[static_cast<int>(std::get<0>(info.param))] + std::string("_") + std::to_string(info.index % 4);
}

// The name of the report; a "&" before a letter, which would be taken for that letter's shortcut; two of
// them, which would show as one; and one at the end.
INSTANTIATE_TEST_SUITE_P(Sites, NamesInTitles,
                         ::testing::Combine(::testing::Values(Site::addAlertItem, Site::alertSheetTitle,
                                                              Site::alertPlaceName, Site::toolBarAction,
                                                              Site::toolBarButton),
                                            ::testing::Values("Music & Films", "R&D", "Tom && Jerry", "Odds &")),
                         caseName);

}  // namespace
}  // namespace ferrowind
