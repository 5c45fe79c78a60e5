// The main window's pages with a real model on a described machine: the start screen, the progress and
// failure pages, the result, the compact window and the alerts.
#include "tests/Ferrowind/MenuBar/FakeLoginItem.hpp"
#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "tests/Ferrowind/Model/ScriptedScanner.hpp"
#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Map/Views/ChartPane.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Map/Views/ContentBar.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Alerts/Views/AlertEditor.hpp"
#include "Ferrowind/Alerts/Views/AlertsSettings.hpp"
#include "Ferrowind/Shell/Views/AppCommands.hpp"
#include "Ferrowind/Shell/Views/ContentView.hpp"
#include "Ferrowind/Alerts/Views/ExceededAlerts.hpp"
#include "Ferrowind/Shell/Views/SettingsView.hpp"
#include "Ferrowind/Shell/Views/StartView.hpp"
#include "Ferrowind/Shell/Views/VolumeCard.hpp"
#include "Ferrowind/Sidebar/Views/ChangeBadgeWithCard.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "Gallery/GalleryFixtures.hpp"
#include "Gallery/GalleryModel.hpp"
#include "Gallery/GalleryState.hpp"
#include "Gallery/BadgeCardOverlay.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Scan/FolderPath.hpp"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace ferrowind::gallery {
namespace {

using sablemere::NodeID;
// Decimal gigabytes, so `500 * GB` is 500,000,000,000 bytes. The 64-bit type matters: `2000 * GB`
// is two trillion and would overflow a 32-bit integer.
constexpr std::int64_t GB = 1'000'000'000;
/// The mount point of the disk of `Volumes::named`, which has no label: its name is "Music & Films".
constexpr const char* namedDisk = "/media/ann/Music & Films";

/// `named`: the startup disk and a disk whose name holds "&", which menus and buttons would read as the mark
/// of a shortcut letter.
enum class Volumes { none, one, three, unsupported, named };

/// A model on its own defaults and a described machine, with the window's content over it.
class WindowState final : public QWidget {
public:
    /// `fitted`: the minimum content size that the window's sizing gives on a screen too small for the
    /// layout's own; none for the layout's own.
    WindowState(Fixtures& fixtures, Volumes disks, bool compact = false, bool withDaily = false,
                std::optional<QSize> fitted = std::nullopt)
        : fixtures_(fixtures) {
        // Set before the environment is built below, since `homeDirectory` and
        // `machine.environment()` are both taken from the machine as it stands then.
        machine.homeFolder = "/home/ann";
        // As on Linux: every disk reads at once, with nothing to allow or forget.
        machine.sandboxed = false;
        // The values build on each other: `none` leaves the machine without a mount, every other
        // value gets the startup disk first, and further disks follow it. `unsupported`, for
        // example, runs through this block and the next two and ends with four mounts.
        if (disks != Volumes::none) {
            // The numbers 8, 2 and the device path have to be the same in `mount` and `disk`, so
            // that both calls describe one disk. The same holds for the pairs below.
            machine.mount("/", "ext4", 8, 2, "/dev/sda2");
            machine.disk(8, 2, "/dev/sda2", "ROOT-UUID", std::nullopt, {false, false, false, "Samsung SSD 980"});
            machine.capacity("/", 500 * GB, 120 * GB);
        }
        if (disks == Volumes::three || disks == Volumes::unsupported) {
            machine.mount("/media/ann/Backup", "ext4", 8, 17, "/dev/sdb1");
            machine.disk(8, 17, "/dev/sdb1", "BACKUP-UUID", std::string("Backup"), {true, true, false, "Passport"});
            machine.capacity("/media/ann/Backup", 2000 * GB, 1900 * GB);
            // Unlike the disks before it, this one has neither a UUID nor a label and gets no
            // `capacity` call. `SettingsPicture` therefore names it by its mount path in the menu
            // bar's style, where it names the startup disk by UUID.
            machine.mount("/media/ann/a very long volume label that does not fit", "vfat", 8, 33, "/dev/sdc1");
            machine.disk(8, 33, "/dev/sdc1", std::nullopt, std::nullopt, {true, true, false, "Stick"});
        }
        // Only a mount, with no disk and no capacity described behind it.
        if (disks == Volumes::unsupported) machine.mount("/mnt/nas", "nfs4", 0, 60, "nas:/export");
        // The device numbers 8, 17 also serve the Backup disk above. The two cannot meet on one
        // machine, because a single value of `Volumes` takes only one of these branches.
        if (disks == Volumes::named) {
            machine.mount(namedDisk, "ext4", 8, 17, "/dev/sdb1");
            machine.disk(8, 17, "/dev/sdb1", "MEDIA-UUID", std::nullopt, {true, true, false, "Passport"});
            machine.capacity(namedDisk, 2000 * GB, 700 * GB);
        }
        // `counter` goes up before it is read, so the first window writes under "window-1" and the
        // next under "window-2". The scratch folder is shared, and a file of its own keeps the
        // settings one picture saves out of all the others.
        defaults_ = std::make_unique<UserDefaults>(fixtures.scratch() / ("window-" + std::to_string(++counter)) /
                                                   "defaults.json");
        AppEnvironment environment;
        // A plain pointer: `defaults_` keeps the ownership and has to live as long as the model,
        // which the destructor sees to.
        environment.standardDefaults = defaults_.get();
        environment.homeDirectory = sablemere::FileURL::directory(machine.homeFolder);
        // A clock fixed at the fixtures' present moment. `showResult` stamps the end of the scan
        // from the same fixtures, so the age of a result is the same however long the run takes.
        environment.clock = std::make_shared<sablemere::FixedClock>(fixtures.clock().now());
        environment.calendar = fixtures.calendar();
        environment.monotonic = monotonic.function();
        environment.sources = machine.environment();
        // Each scanner the model asks for comes from `scanners`, and `scanners.last()` then
        // reaches the newest one, so a state can publish progress by hand with no real scan behind
        // it.
        environment.makeScanner = scanners.factory();
        model = std::make_unique<AppModel>(*defaults_, std::move(environment));
        // Before the content is built, so that `ContentView` is constructed with the layout it is
        // to show.
        model->setPrefersCompactLayout(compact);
        // Reads the disks once the machine is fully described. `openHome` and the disk cards work
        // from the volumes found here, so a mount added later would need another refresh.
        model->disks().refresh();
        if (withDaily) {
            // The daily snapshots before the window, as the application makes them.
            daily_.login.status = LoginItem::Status::notRegistered;
            // The model gets only a pointer; `daily_` stays the owner.
            model->dailyScans = &daily_.make(*model, *defaults_);
        }

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        ContentView::Actions actions;
        // Handlers that do nothing: pressing these controls in a picture opens no dialog and
        // starts no scan.
        actions.chooseFolder = [] {};
        actions.rescan = [] {};
        if (fitted) {
            // Both arguments are ignored, so whatever size the content asks for, the fitted
            // minimum wins. The null check covers a call made while `ContentView` is still being
            // constructed, when `content` has not been assigned yet; the line after the
            // construction sets the size for that case.
            actions.size = [this, fitted](bool, QSize) {
                if (content) content->setMinimumSize(*fitted);
            };
        }
        content = new ContentView(*model, std::move(actions), this);
        if (fitted) content->setMinimumSize(*fitted);
        layout->addWidget(&content->toolBar());
        // The stretch of 1 gives the content all the height that the tool bar leaves.
        layout->addWidget(content, 1);
    }

    // The order is the point here. Left to itself, `QWidget` would delete `content` only after the
    // members were gone, with the model it refers to among them, and `defaults_`, declared after
    // `model`, would go before it. So the view goes first, then the daily snapshots, then the
    // model, while the settings and the machine still exist.
    ~WindowState() override {
        delete content;
        daily_.daily.reset();
        model.reset();
    }

    /// The home folder of the fixtures as the open source, on the startup disk.
    void openHome() {
        // `front()` needs at least one volume, so this and the helpers that call it must not be
        // used with `Volumes::none`.
        model->setSource(homeFolderSource(model->disks().volumes().front(), machine.homeFolder, machine.environment()));
    }

    // Puts a finished scan on screen without running a scanner: it opens the home folder, then
    // hands the model the fixtures' tree as if a scan had just ended. Without an argument the
    // result carries no volume capacity.
    void showResult(std::optional<sablemere::VolumeCapacity> capacity = std::nullopt) {
        openHome();
        ResultState state;
        state.tree = fixtures_.tree();
        state.itemCount = state.tree->nodeCount();
        state.finishedAt = fixtures_.clock().now();
        state.volumeCapacity = capacity;
        model->showResult(std::move(state), nullptr, nullptr);
        // `state` has been moved from by now, so the tree is fetched from the fixtures again. The
        // map has to describe the same tree as the result.
        model->setContent(std::make_shared<sablemere::ContentMap>(*fixtures_.tree()));
    }

    // Starts a scan and brings it to a chosen point: the model asks the factory for a scanner, the
    // script publishes the count and the path to it, and `tick` makes the run take them up at once
    // instead of waiting for a timer. The returned run belongs to the model, and starting another
    // scan may replace it.
    ScanRun& startScan(std::int64_t items, std::string folder) {
        openHome();
        model->startScan();
        scanners.last().publish(items);
        scanners.last().progress().setCurrentPath(sablemere::FolderPath::root(std::move(folder)));
        model->scan()->tick();
        return *model->scan();
    }

    // These members are public so that the gallery's entries can drive them. The machine, the
    // clock and the scanners are declared before the model that uses them, and so are destroyed
    // after it.
    testing::FakeMachine machine;
    // A clock that stands still until told to move. The function handed to the model shares the
    // counter with this struct, so `advance(14)` takes both from 1000 to 1014 seconds.
    struct {
        std::shared_ptr<double> seconds = std::make_shared<double>(1000.0);
        std::function<double()> function() const {
            return [s = seconds] { return *s; };
        }
        void advance(double by) const { *seconds += by; }
    } monotonic;
    testing::ScriptedScanners scanners;
    std::unique_ptr<AppModel> model;
    // Deleted by the destructor ahead of the model; null until the constructor has built it.
    ContentView* content = nullptr;

private:
    // Shared by all windows of the process, as the scratch folder is.
    static inline int counter = 0;
    Fixtures& fixtures_;
    // The model holds a reference to this object but is declared earlier, so the destructor has to
    // reset the model explicitly before this goes.
    std::unique_ptr<UserDefaults> defaults_;
    testing::FakeLoginDaily daily_;
};

/// The window with the alert box laid over its top middle, as a window-modal box shows.
class AlertPicture final : public QWidget {
public:
    AlertPicture(Fixtures& f, AppAlert alert) : state_(f, Volumes::one) {
        // Lets `show()` lay out and polish the window without putting it on the screen; `grab()`
        // then has a finished window to draw.
        state_.setAttribute(Qt::WA_DontShowOnScreen);
        // The same size as the `window` of the entries below. The grab is drawn unscaled from the
        // top left corner, so a different size would leave a gap or be cut off.
        state_.resize(1320, 800);
        state_.show();
        state_.showResult();
        // Last, so that the alert arrives at a window that is already shown and has a result
        // behind it.
        state_.model->setAlert(std::move(alert));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, state_.grab());
        // The box is a window of its own, so the grab of `state_` leaves it out and it has to be
        // drawn separately. With no box found, the picture shows the plain window.
        if (QMessageBox* box = state_.content->findChild<QMessageBox*>()) {
            box->adjustSize();
            const QPixmap picture = box->grab();
            const QRect frame((width() - picture.width()) / 2, 40, picture.width(), picture.height());
            painter.fillRect(frame.adjusted(-1, -1, 1, 1), palette().color(QPalette::Mid));
            painter.drawPixmap(frame.topLeft(), picture);
        }
    }

private:
    WindowState state_;
};

/// The start screen with a disk card's context menu open over the card, as a right click opens it.
class CardMenuPicture final : public QWidget {
public:
    explicit CardMenuPicture(Fixtures& f) : state_(f, Volumes::three) {
        state_.setAttribute(Qt::WA_DontShowOnScreen);
        state_.resize(1320, 800);
        state_.show();
        // The third card, so this needs `Volumes::three`: `at(2)` throws when there are fewer
        // cards. The menu is kept here instead of being opened, because an open popup would be a
        // window of its own and missing from the grab.
        menu_ = state_.content->startView().cards().at(2)->makeContextMenu();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, state_.grab());
        const VolumeCard* card = state_.content->startView().cards().at(2);
        // A point a third of the way into the card, translated to the window's coordinates. On a
        // card of 300 x 90 that is (100, 30) from the card's corner, plus the card's own place in
        // the window.
        const QPoint at = card->mapTo(&state_, QPoint(card->width() / 3, card->height() / 3));
        // The menu is never shown, so nothing has given it a size; without this the grab would
        // have the wrong extent.
        menu_->resize(menu_->sizeHint());
        // The window manager's edge around the popup, which the grab lacks.
        painter.fillRect(QRect(at, menu_->size()).adjusted(-1, -1, 1, 1), palette().color(QPalette::Mid));
        painter.drawPixmap(at, menu_->grab());
    }

private:
    WindowState state_;
    std::unique_ptr<QMenu> menu_;
};

/// The window under its menu bar, with the File menu open as Alt+F or F10 opens it: each menu's letter is
/// underlined.
class MenuBarPicture final : public QWidget {
public:
    explicit MenuBarPicture(Fixtures& f) : state_(f, Volumes::one) {
        menuBar_.setAttribute(Qt::WA_DontShowOnScreen);
        // Has to come before the height is taken below, since an empty menu bar has a different
        // size hint from one with its menus.
        commands_ = std::make_unique<AppCommands>(*state_.model, menuBar_, AppCommands::Operations{});
        menuBar_.resize(1320, menuBar_.sizeHint().height());
        menuBar_.show();
        state_.setAttribute(Qt::WA_DontShowOnScreen);
        // The window gets what the menu bar leaves of 800: a bar 24 high leaves 776, and the two
        // pictures drawn one under the other fill the whole.
        state_.resize(1320, 800 - menuBar_.height());
        state_.show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, menuBar_.grab());
        painter.drawPixmap(0, menuBar_.height(), state_.grab());
        QMenu* file = commands_->menus().front();
        file->resize(file->sizeHint());
        // `QRect::bottomLeft` gives the last row inside the rectangle, not the one after it. For
        // an item 24 high at the top that is row 23, and adding 1 opens the menu at row 24,
        // directly under the item.
        const QPoint at = menuBar_.actionGeometry(file->menuAction()).bottomLeft() + QPoint(0, 1);
        // The window manager's edge around the popup, which the grab lacks.
        painter.fillRect(QRect(at, file->size()).adjusted(-1, -1, 1, 1), palette().color(QPalette::Mid));
        painter.drawPixmap(at, file->grab());
    }

private:
    // Declared in the order of use: the commands refer to the model and to the menu bar, and are
    // destroyed before both.
    WindowState state_;
    QMenuBar menuBar_;
    std::unique_ptr<AppCommands> commands_;
};

/// The settings' alerts with the Add Alert menu open under its button, over the disks of `Volumes::named`.
class AddAlertMenuPicture final : public QWidget {
public:
    explicit AddAlertMenuPicture(Fixtures& f) : state_(f, Volumes::named) {
        // Before the view is built, so that it opens on the alerts.
        state_.model->setSettingsTab(SettingsTab::alerts);
        view_ = std::make_unique<SettingsView>(*state_.model);
        view_->setAttribute(Qt::WA_DontShowOnScreen);
        view_->resize(600, 300);
        view_->show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Follows the picture's size, since the view is not a child of this widget and no layout
        // resizes it.
        view_->resize(size());
        painter.drawPixmap(0, 0, view_->grab());
        const QPushButton* button = view_->alerts()->addButton();
        QMenu* menu = view_->alerts()->addMenu();
        // Before the position is worked out, because the limit on the right below depends on the
        // menu's width.
        menu->resize(menu->sizeHint());
        // Under the button, kept on the screen as the window manager keeps a popup.
        QPoint at = button->mapTo(view_.get(), QPoint(0, button->height() + 1));
        // Leaves at least 8 pixels on the right. In a picture 600 wide, a menu of 250 starts at
        // 342 at the latest, however far right its button stands.
        at.setX(std::min(at.x(), width() - menu->width() - 8));
        // The window manager's edge around the popup, which the grab lacks.
        painter.fillRect(QRect(at, menu->size()).adjusted(-1, -1, 1, 1), palette().color(QPalette::Mid));
        painter.drawPixmap(at, menu->grab());
    }

private:
    WindowState state_;
    // Declared after `state_`, so the view is gone before the model it was built on.
    std::unique_ptr<SettingsView> view_;
};

/// The alert editor the window shows for a draft of the space watch, drawn alone at its own size.
class AlertEditorPicture final : public QWidget {
public:
    // The saved rules come first, then the draft made from them, then the changes to the draft.
    // `rules` may be empty, which leaves the place without an alert before the draft is made;
    // `allOff` switches off every line of the draft.
    AlertEditorPicture(Fixtures& f, const std::string& path, std::vector<sablemere::SpaceAlert::Condition> rules,
                       bool allOff, bool offersDaily = false)
        : state_(f, Volumes::three) {
        state_.setAttribute(Qt::WA_DontShowOnScreen);
        state_.resize(1320, 800);
        state_.show();
        // Ahead of the draft, so that the daily snapshots are already known to the model when the
        // sheet appears.
        if (offersDaily) {
            // Both switches off: the sheet offers the daily snapshot.
            daily_.make(*state_.model, state_.model->preferences()).setShowsMenuBarItem(false);
            state_.model->dailyScans = daily_.daily.get();
        }
        SpaceWatch& watch = state_.model->spaceWatch();
        // Saved before the draft is opened, so that the sheet edits existing rules instead of
        // starting with a new alert.
        if (!rules.empty()) watch.apply(rules, path);
        watch.draft(path, false);
        if (allOff) {
            // Dereferenced without a check: this relies on the call to `draft` just above having
            // put a draft into the window.
            AlertDraft& draft = *watch.windowDraft();
            draft.setSizeIsOn(false);
            draft.setShareIsOn(false);
            // A copy: switching lines off here changes nothing in the draft until `setGrowth`
            // hands them back.
            auto lines = draft.growth();
            for (auto& line : lines) line.isOn = false;
            draft.setGrowth(lines);
        }
    }

    /// Saves the sheet into a settings file that cannot be written: the sheet stays, and its box tells why.
    void saveIntoUnwritableFile() {
        // A folder where the lock file belongs stops every writer.
        const std::filesystem::path lock = state_.model->preferences().file().string() + ".lock";
        // A lock file left by an earlier save would stand in the way of creating a folder with the
        // same name. Call this method once for each picture: a second time, the path is a folder
        // with content, and `remove` throws.
        std::filesystem::remove(lock);
        // The inner folder keeps the outer one from being empty, so that a plain removal of the
        // lock cannot clear it away.
        std::filesystem::create_directories(lock / "inside");
        // Goes through the button, so the save takes the same path as a user's click. Without an
        // open editor nothing happens.
        if (AlertEditor* editor = state_.content->alertEditor()) editor->primaryButton()->click();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Only the sheet is drawn, not the window around it. It takes the picture's width and the
        // height that follows from it, so an entry's height has to suit its content: a taller
        // sheet is cut off at the bottom.
        if (AlertEditor* editor = state_.content->alertEditor()) {
            editor->resize(width(), editor->heightForWidth(width()));
            painter.drawPixmap(0, 0, editor->grab());
        }
        // A window-modal box over the sheet, laid over its top middle as the window shows it.
        if (QMessageBox* box = state_.findChild<QMessageBox*>()) {
            box->adjustSize();
            const QPixmap picture = box->grab();
            const QRect frame((width() - picture.width()) / 2, 24, picture.width(), picture.height());
            painter.fillRect(frame.adjusted(-1, -1, 1, 1), palette().color(QPalette::Mid));
            painter.drawPixmap(frame.topLeft(), picture);
        }
    }

private:
    WindowState state_;
    testing::FakeLoginDaily daily_;
};

/// The settings window over a model with its daily snapshots (both switches off unless asked), on a tab.
class SettingsPicture final : public QWidget {
public:
    // The rules are a list of pairs, not a map, because a place may occur more than once, as a
    // folder does with one condition on its size and another on its growth.
    SettingsPicture(Fixtures& f, SettingsTab tab, std::vector<std::pair<std::string, sablemere::SpaceAlert::Condition>> rules,
                    bool showsItem)
        : state_(f, Volumes::three) {
        state_.setAttribute(Qt::WA_DontShowOnScreen);
        login_.status = LoginItem::Status::notRegistered;
        daily_ = std::make_unique<DailyScans>(*state_.model, state_.model->preferences(),
                                              login_.item(), false);
        state_.model->dailyScans = daily_.get();
        // Set after the model knows the daily snapshots and before the view is built, so the tabs
        // start out with the final state of the switches.
        daily_->setShowsMenuBarItem(showsItem);
        if (showsItem) {
            sablemere::MenuBarStyle style;
            // One disk chosen by its UUID and one by its mount path, as that disk has no UUID.
            // Both strings must match the disks that `Volumes::three` describes.
            style.disks = sablemere::MenuBarStyle::Chosen{{"ROOT-UUID", "/media/ann/a very long volume label that does not fit"}};
            style.showsFreeBytes = true;
            daily_->setMenuBarStyle(style);
        }
        SpaceWatch& watch = state_.model->spaceWatch();
        // Applied in the order given, each condition on its own.
        for (const auto& [path, condition] : rules) watch.setRule(path, condition);
        state_.model->setSettingsTab(tab);
        view_ = new SettingsView(*state_.model, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
    }
    // The view is a child widget, which `QWidget` would delete only after the members, the model
    // included. It is therefore deleted by hand first, then the daily snapshots, while the model
    // and the login item still exist.
    ~SettingsPicture() override {
        delete view_;
        daily_.reset();
    }

private:
    WindowState state_;
    // Declared before `daily_`, which is built on its item, and so destroyed after it.
    testing::FakeLoginItem login_;
    std::unique_ptr<DailyScans> daily_;
    SettingsView* view_ = nullptr;
};

// Shared by the entries that differ only in their alert.
std::unique_ptr<QWidget> alertState(Fixtures& f, AppAlert alert) { return std::make_unique<AlertPicture>(f, std::move(alert)); }

// The initializer runs before `main` as a side effect of defining the constant. No `QApplication`
// exists at that point, so widgets may be built only inside the factories, which run later with
// the fixtures. For the same reason the factories capture by value: the locals of this function
// are gone by then.
const bool registered = [] {
    const QSize window(1320, 800);
    addInBothAppearances("start-one-disk", window, [](Fixtures& f) { return std::make_unique<WindowState>(f, Volumes::one); });
    addInBothAppearances("start-three-disks", window,
                         [](Fixtures& f) { return std::make_unique<WindowState>(f, Volumes::three); });
    // The same single disk as "start-one-disk", but in the regular layout with the daily snapshots
    // made: `false` is for compact, `true` for daily.
    addInBothAppearances("start-daily-switch", window, [](Fixtures& f) {
        return std::make_unique<WindowState>(f, Volumes::one, false, true);
    });
    addInBothAppearances("start-card-menu", window, [](Fixtures& f) { return std::make_unique<CardMenuPicture>(f); });
    addInBothAppearances("menu-bar-file", window, [](Fixtures& f) { return std::make_unique<MenuBarPicture>(f); });
    // No source may be opened in this state, since `openHome` takes the first volume of a list
    // that is empty here.
    addInBothAppearances("start-no-disks", window, [](Fixtures& f) { return std::make_unique<WindowState>(f, Volumes::none); });
    addInBothAppearances("start-unsupported-disk", window,
                         [](Fixtures& f) { return std::make_unique<WindowState>(f, Volumes::unsupported); });
    addInBothAppearances("start-while-scanning", window, [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::three);
        state->startScan(1200, "/home/ann/Pictures");
        // After the scan has started, so that the disk list covers a scan that is still running.
        state->model->setShowsDiskList(true);
        return state;
    });
    // The disk list over an open disk whose name holds "&": the tool bar's way back names it.
    addInBothAppearances("start-name-with-ampersand", window, [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::named);
        // Index 1 is the disk after the startup disk. The folder passed is the disk's own mount
        // point, so the source is the whole disk and not a home folder on it.
        state->model->setSource(homeFolderSource(state->model->disks().volumes().at(1), namedDisk,
                                                 state->machine.environment()));
        state->model->setShowsDiskList(true);
        return state;
    });
    addInBothAppearances("progress", window, [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::one);
        state->startScan(12'345, "/home/ann/Projects/ferro/node_modules/a-package-with-a-long-name/lib/index.js");
        return state;
    });
    addInBothAppearances("progress-waiting", window, [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::one);
        state->startScan(0, "");
        // A second start while the first scanner has not finished, and nothing is published for
        // it. The run is then read from the model again, because the one the helper returned may
        // no longer be current.
        state->model->startScan();
        state->model->scan()->tick();
        return state;
    });
    addInBothAppearances("progress-stalled", window, [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::one);
        ScanRun& run = state->startScan(1, "/home/ann/Network Drive");
        // Nothing is published between the start and this point, so the run sees 14 seconds
        // without progress. The clock has to move before `checkStall`; the other way round, no
        // time would have passed.
        state->monotonic.advance(14);
        run.checkStall();
        return state;
    });
    addInBothAppearances("progress-stopping", window, [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::one);
        ScanRun& run = state->startScan(1, "/home/ann/Network Drive");
        // The stop comes before the clock moves, so that the 25 seconds pass with the stop already
        // requested.
        state->model->stopScan();
        state->monotonic.advance(25);
        run.checkStall();
        return state;
    });
    addInBothAppearances("failure-permission", window, [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::one);
        // A failure is shown for an open source, and no scan is started for it.
        state->openHome();
        state->model->setRootFailure(RootFailure{sablemere::IssueKind::permissionDenied,
                                                 "Permission denied (EACCES) reading /home/ann", {}});
        return state;
    });
    // The whole permission message in a compact window, where it wraps over several lines.
    addInBothAppearances("failure-permission-compact", QSize(460, 620), [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::one, true);
        state->openHome();
        state->model->setRootFailure(RootFailure{sablemere::IssueKind::permissionDenied,
                                                 "Permission denied (EACCES) reading /home/ann", {}});
        return state;
    });
    addInBothAppearances("result-root", window, [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::one);
        state->showResult();
        return state;
    });
    for (const auto& [name, mode] : {std::pair{"result-owner", sablemere::ColorMode::owner},
                                     std::pair{"result-last-modified", sablemere::ColorMode::lastModified},
                                     std::pair{"result-on-disk", sablemere::ColorMode::onDiskVsSize}}) {
        // `mode` is copied into the factory under its own name: the factory outlives the loop, and
        // C++17 does not allow a structured binding to be captured directly.
        addInBothAppearances(name, window, [mode = mode](Fixtures& f) {
            auto state = std::make_unique<WindowState>(f, Volumes::one);
            state->showResult();
            state->model->setColorMode(mode);
            settle();
            return state;
        });
    }
    addInBothAppearances("result-subfolder", window, [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::one);
        state->showResult();
        // Held in a variable so that the tree outlives the loop over its children. If the fixtures
        // had no "Downloads" at the top level, the picture would stay at the root.
        const auto tree = f.tree();
        for (NodeID child : tree->children(NodeID::root)) {
            if (tree->name(child) == "Downloads") state->model->navigator().open(child);
        }
        return state;
    });
    // A screen of 800 x 500 points (1600 x 1000 pixels at 200 %) with a title bar and the menu bar: the window
    // takes less than either layout's minimum, and the side panels fold to their rails.
    addInBothAppearances("result-small-screen", QSize(800, 460), [](Fixtures& f) {
        // The content gets a minimum height of 400 in a picture 460 high, which leaves 60 for the
        // tool bar above it.
        auto state = std::make_unique<WindowState>(f, Volumes::one, false, false, QSize(800, 400));
        state->showResult();
        return state;
    });
    addInBothAppearances("start-small-screen", QSize(800, 460), [](Fixtures& f) {
        return std::make_unique<WindowState>(f, Volumes::three, false, false, QSize(800, 400));
    });
    addInBothAppearances("result-compact-small-screen", QSize(460, 460), [](Fixtures& f) {
        // Here the minimum is narrower than the picture as well, 400 against 460, so the width is
        // not forced either.
        auto state = std::make_unique<WindowState>(f, Volumes::one, true, false, QSize(400, 400));
        state->showResult();
        return state;
    });
    addInBothAppearances("result-compact", QSize(460, 620), [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::one, true);
        state->showResult();
        return state;
    });
    // A rescan of the result on screen: the notice and its stop control in the hover card's slot.
    addInBothAppearances("result-compact-rescan", QSize(460, 620), [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::one, true);
        state->showResult();
        // Calls the model directly: the `startScan` helper would open the home folder again, and
        // the result has to stay on screen behind the rescan.
        state->model->startScan();
        state->scanners.last().publish(4'321);
        state->scanners.last().progress().setCurrentPath(sablemere::FolderPath::root("/home/ann/Pictures/2024"));
        state->model->scan()->tick();
        return state;
    });
    // A rescan deep in a large tree: the count and the time stay whole, only the path gives way.
    addAtEachDensity("result-rescan-long-path", window, [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::one);
        state->showResult();
        state->model->startScan();
        state->scanners.last().publish(374'655);
        state->scanners.last().progress().setCurrentPath(sablemere::FolderPath::root(
            "/home/ann/big/dir1_0/dir5_4/dir65_10/dir791_7/dir7912_3/dir79121_9/dir791213_1/dir7912131_5/"
            "dir79121315_2/dir791213152_8/dir7912131528_0/dir79121315280_6"));
        state->model->scan()->tick();
        return state;
    });
    addInBothAppearances("result-compact-badge-card", QSize(460, 620), [](Fixtures& f) {
        auto state = std::make_unique<WindowState>(f, Volumes::one, true);
        state->showResult();
        state->model->setHistoryChanges(HistoryChanges{f.comparisonMonthsAgo(1)});
        // The model and the pane are taken before `state` is moved into the overlay, as the
        // pointer is null afterwards. The objects themselves do not move, so both remain valid for
        // as long as the overlay keeps the state.
        AppModel& model = *state->model;
        auto* pane = &state->content->chartPane();
        return std::make_unique<BadgeCardOverlay>(std::move(state), model, [pane] { return &pane->pathBadge(); });
    });
    addInBothAppearances("content-bar", QSize(900, 96), [](Fixtures& f) {
        // The bar at the root of a volume with its capacity, apart from the window that holds the model.
        auto holder = std::make_unique<QWidget>();
        // Owned by `holder` through the parent set on the next line. It stays hidden and serves
        // only to keep the model alive for the bar.
        auto* state = new WindowState(f, Volumes::one);
        state->setParent(holder.get());
        state->hide();
        // The capacity travels with the result, so it is independent of the 500 GB described for
        // the machine's startup disk.
        state->showResult(sablemere::VolumeCapacity{60 * GB, 12 * GB});
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ContentBar(*state->model, {}, holder.get()));
        return holder;
    });
    using Condition = sablemere::SpaceAlert::Condition;
    addInBothAppearances("exceeded-alerts", QSize(360, 120), [](Fixtures& f) {
        auto holder = std::make_unique<QWidget>();
        holder->setAutoFillBackground(true);
        auto* state = new WindowState(f, Volumes::three);
        state->setParent(holder.get());
        state->hide();
        SpaceWatch& watch = state->model->spaceWatch();
        watch.setRule("/", Condition::diskUsed(50));
        // The name holds "&" and tags so that the picture shows whether a path appears letter by
        // letter: read as a shortcut mark or as rich text, it would lose characters or turn bold.
        watch.setRule("/home/ann/a folder & <b>markup<b>", Condition::diskUsed(70));
        watch.setRule("/media/ann/Backup", Condition::diskUsed(90));
        // Evaluates the rules now, once all three are set, so that the widget built below finds
        // the outcome.
        watch.check();
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(new ExceededAlerts(*state->model, {}, holder.get()));
        // Takes up the spare height, so that the alerts stay together at the top.
        layout->addStretch(1);
        return holder;
    });
    addInBothAppearances("alert-editor-disk", QSize(500, 165), [](Fixtures& f) {
        return std::make_unique<AlertEditorPicture>(f, "/media/ann/Backup", std::vector<Condition>{}, false);
    });
    // Copied into each factory that uses it, since this local is gone when they run.
    const std::string folder = "/home/ann/Projects/a folder with a rather long name & <b>markup<b> in it";
    addInBothAppearances("alert-editor-folder", QSize(500, 358), [folder](Fixtures& f) {
        return std::make_unique<AlertEditorPicture>(
            f, folder,
            std::vector<Condition>{Condition::size(2'345'678'901), Condition::growth(5 * GB, sablemere::HistoryPeriod::week),
                                   Condition::growth(20 * GB, sablemere::HistoryPeriod::month)},
            false);
    });
    // The same place as "alert-editor-disk" with the daily snapshot offered, which accounts for
    // the height of 260 instead of 165.
    addInBothAppearances("alert-editor-daily", QSize(500, 260), [](Fixtures& f) {
        return std::make_unique<AlertEditorPicture>(f, "/media/ann/Backup", std::vector<Condition>{}, false, true);
    });
    // A rule of 25 percent is saved first and then switched off in the draft, so the sheet shows
    // an existing alert with nothing left on.
    addInBothAppearances("alert-editor-all-off", QSize(500, 292), [](Fixtures& f) {
        return std::make_unique<AlertEditorPicture>(f, "/home/ann/Downloads",
                                                    std::vector<Condition>{Condition::share(25)}, true);
    });
    addInBothAppearances("alert-editor-not-saved", QSize(560, 358), [folder](Fixtures& f) {
        auto picture = std::make_unique<AlertEditorPicture>(
            f, folder,
            std::vector<Condition>{Condition::size(2'345'678'901), Condition::growth(5 * GB, sablemere::HistoryPeriod::week),
                                   Condition::growth(20 * GB, sablemere::HistoryPeriod::month)},
            false);
        // Only after the constructor has opened the draft, because the click needs an editor to go
        // to.
        picture->saveIntoUnwritableFile();
        return picture;
    });
    using Rules = std::vector<std::pair<std::string, Condition>>;
    const QSize settings(600, 720);
    addInBothAppearances("settings-alerts-empty", settings, [](Fixtures& f) {
        return std::make_unique<SettingsPicture>(f, SettingsTab::alerts, Rules{}, false);
    });
    // Four rules on three places: the folder comes twice, apart in the list, once for its size and
    // once for its growth in a week.
    addInBothAppearances("settings-alerts-places", settings, [folder](Fixtures& f) {
        return std::make_unique<SettingsPicture>(
            f, SettingsTab::alerts,
            Rules{{"/", Condition::diskUsed(50)},
                  {folder, Condition::size(2'345'678'901)},
                  {"/media/ann/Backup", Condition::diskUsed(90)},
                  {folder, Condition::growth(5 * GB, sablemere::HistoryPeriod::week)}},
            true);
    });
    // As large as the view's first size in `AddAlertMenuPicture`; painting fits the view to the
    // picture in any case.
    addInBothAppearances("settings-alerts-add-menu", QSize(600, 300), [](Fixtures& f) {
        return std::make_unique<AddAlertMenuPicture>(f);
    });
    // With the menu bar item on, so the tab also has the style with its two chosen disks to show.
    addInBothAppearances("settings-tray", settings, [](Fixtures& f) {
        return std::make_unique<SettingsPicture>(f, SettingsTab::menuBar, Rules{}, true);
    });
    // No action is passed, so this is the alert as `make` builds it by default, in contrast to the
    // ones below that name an action.
    addInBothAppearances("alert-none", window, [](Fixtures& f) {
        return alertState(f, AppAlert::make("“Backup” can't be scanned", "Network volumes aren't supported in this version."));
    });
    addInBothAppearances("alert-continue-scan", window, [](Fixtures& f) {
        return alertState(f, AppAlert::make("Can't open “Backup” while “ann” is scanning",
                                            "Ferrowind scans one location at a time. Stop that scan to open “Backup”.",
                                            AppAlert::Action::continueScan));
    });
    addInBothAppearances("alert-view-not-saved", window, [](Fixtures& f) {
        return alertState(f, AppAlert::viewNotSaved("/home/ann/.config/Ferrowind/defaults.json", "/home/ann",
                                                     "Permission denied"));
    });
    addInBothAppearances("alert-clear-history", window, [](Fixtures& f) {
        return alertState(f, AppAlert::make("Clear the history of scans?",
                                            "Ferrowind deletes what it kept of earlier scans (1.2 GB), including the "
                                            "record of each volume's space, so the next scan of each place has nothing "
                                            "to compare with. Your files aren't touched.",
                                            AppAlert::Action::clearHistory));
    });
    // The value has no meaning of its own; it only gives the constant something to be initialized
    // with.
    return true;
}();

}  // namespace
}  // namespace ferrowind::gallery

