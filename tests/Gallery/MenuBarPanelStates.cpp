// The tray's views over a real model and daily snapshots on a described machine: the daily snapshot's
// group of settings and its notes, the panel and its disk entries (with hand-made change summaries).
#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/MenuBar/Views/MenuBarPanel.hpp"
#include "Ferrowind/MenuBar/Views/PanelDisk.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/MenuBar/Views/DailyScansNotes.hpp"
#include "Ferrowind/MenuBar/Views/DailyScansToggle.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Gallery/GalleryFixtures.hpp"
#include "Gallery/GalleryState.hpp"

#include <QVBoxLayout>

namespace ferrowind::gallery {
namespace {

constexpr std::int64_t GB = 1'000'000'000;

/// A model on its own defaults over three mounted disks, with daily snapshots whose login item answers
/// `loginStatus`; the views go into its column.
class TrayState final : public QWidget {
public:
    // Works from the bottom up: the machine's disks, the defaults, the model over both, a refresh
    // so that the disk list is read, and last the daily snapshots, which need the model. The views
    // come later, through `column`.
    explicit TrayState(Fixtures& fixtures, LoginItem::Status loginStatus = LoginItem::Status::enabled)
        : loginStatus_(loginStatus) {
        setAutoFillBackground(true);
        machine.homeFolder = "/home/ann";
        // Each disk takes three calls that must agree: mount and disk share the device numbers and
        // the device path, mount and capacity share the mount point.
        machine.mount("/", "ext4", 8, 2, "/dev/sda2");
        machine.disk(8, 2, "/dev/sda2", "ROOT-UUID", std::nullopt, {false, false, false, "Samsung SSD 980"});
        machine.capacity("/", 500 * GB, 120 * GB);
        machine.mount("/media/ann/Backup", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "BACKUP-UUID", std::string("Backup"), {true, true, false, "Passport"});
        machine.capacity("/media/ann/Backup", 2000 * GB, 1900 * GB);
        // A long name with an ampersand and tags in it, to show how the views treat such text.
        // Both calls must spell the path alike, and summarisedRows relies on this volume's name
        // beginning with "Photos".
        machine.mount("/media/ann/Photos & <b>RAW<b> of a very long holiday", "exfat", 8, 33, "/dev/sdc1");
        machine.disk(8, 33, "/dev/sdc1", "PHOTOS-UUID", std::nullopt, {true, true, false, "Stick"});
        machine.capacity("/media/ann/Photos & <b>RAW<b> of a very long holiday", 256 * GB, 12 * GB);
        // The counter gives every state a folder of its own, tray-1, tray-2 and so on. With a
        // shared file, daily snapshots turned on in one state would still be on in the next.
        defaults = std::make_unique<UserDefaults>(fixtures.scratch() / ("tray-" + std::to_string(++counter)) /
                                                  "defaults.json");
        AppEnvironment environment;
        environment.standardDefaults = defaults.get();
        environment.homeDirectory = sablemere::FileURL::directory(machine.homeFolder);
        // A clock that stands still, so ages and dates in the picture do not depend on how long
        // the state takes to build.
        environment.clock = std::make_shared<sablemere::FixedClock>(fixtures.clock().now());
        environment.calendar = fixtures.calendar();
        environment.sources = machine.environment();
        model = std::make_unique<AppModel>(*defaults, std::move(environment));
        model->disks().refresh();
        LoginItem login;
        // The status is read through `this` at each question, so the state must outlive `daily`.
        // The other two functions return a default result and leave the login items of the real
        // machine alone.
        login.status = [this] { return loginStatus_; };
        login.registerItem = [] { return LoginItem::Result{}; };
        login.unregister = [] { return LoginItem::Result{}; };
        daily = std::make_unique<DailyScans>(*model, *defaults, std::move(login), false);
        column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
    }
    // Without this body the members would go first and the child widgets only in ~QWidget, after
    // the objects they watch. findChildren returns a list of its own, so deleting during the loop
    // does not disturb it, and each direct child takes its own children along.
    ~TrayState() override {
        // The views observe the daily snapshots and the model: they go first.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
        daily.reset();
        model.reset();
    }

    // The order of these members matters, as they are destroyed from the last to the first:
    // `defaults` must outlive the model, which holds on to it, and `machine` is declared before
    // everything built on its environment.
    testing::FakeMachine machine;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<DailyScans> daily;
    QVBoxLayout* column = nullptr;

private:
    static inline int counter = 0;
    LoginItem::Status loginStatus_;
};

// The relative path is the path without its leading slash, as seen from the root of the disk:
// "/home/ann/Videos" becomes "home/ann/Videos". The path must not be empty, since substr(1) would
// then throw.
sablemere::SnapshotChange grew(const std::string& path, std::int64_t before, std::int64_t after) {
    sablemere::SnapshotChange change;
    change.path = path;
    change.relativePath = path.substr(1);
    change.before = before;
    change.after = after;
    return change;
}

/// Summaries of the first three disks: the system disk grew since yesterday and over the month, with three
/// places; the backup shrank, its month starting at the day's snapshot; the photo disk never had one.
std::vector<MenuBarPanelContent::Row> summarisedRows(TrayState& state) {
    const sablemere::Date now = state.model->now();
    // In the order system, backup, photos, whatever order the disk list has.
    std::vector<MenuBarPanelContent::Row> rows;
    // Matched by the beginning of the name, because the photo disk's name goes on after "Photos".
    // The code below and the scanning state use rows 0, 1 and 2, so each name must match exactly
    // one volume.
    for (const char* name : {"Computer", "Backup", "Photos"}) {
        for (const VolumeEntry& volume : state.model->disks().volumes()) {
            if (volume.name.starts_with(name)) rows.push_back({volume, false, std::nullopt});
        }
    }
    DiskChanges system;
    system.volume = rows[0].volume;
    system.scannedAt = now.addingSeconds(-2 * 3600);
    // The change starts 26 hours ago and the scan is 2 hours old, so the two snapshots lie a full
    // day apart.
    system.day = DiskChanges::Change{1'240'000'000, now.addingSeconds(-26 * 3600)};
    system.month = DiskChanges::Change{18'300'000'000, now.addingSeconds(-30 * 86400), true};
    system.hotspots = {grew("/home/ann/Videos/Holiday 2026", 10 * GB, 18 * GB),
                       grew("/home/ann/.cache/some-tool/1a2b3c4d-5e6f-7a8b-9c0d-1e2f3a4b5c6d", 0, 3'200'000'000),
                       grew("/home/ann/Projects/a folder & <b>markup<b> with a rather long name", 1 * GB, 2 * GB)};
    // The places are dated from the start of the month, not of the day, so their growth belongs to
    // the longer period.
    system.hotspotsSince = system.month->since;
    rows[0].changes = system;
    DiskChanges backup;
    backup.volume = rows[1].volume;
    backup.scannedAt = now.addingSeconds(-3 * 86400);
    backup.day = DiskChanges::Change{-4'500'000'000, now.addingSeconds(-4 * 86400)};
    backup.month = backup.day;
    rows[1].changes = backup;
    rows[1].isAlerted = true;
    return rows;
}

/// The panel as a widget of the state, at its natural height.
MenuBarPanel& panelIn(TrayState& state, std::function<MenuBarPanelContent()> content) {
    MenuBarPanel::Actions none;
    auto* panel = new MenuBarPanel(*state.model, *state.daily, std::move(none), &state);
    // As a plain widget the panel takes its place in the column; with a window type it would open
    // as a window of its own and leave the state empty.
    panel->setWindowFlags(Qt::Widget);
    // An empty function leaves the panel its own content. A given one goes in before refresh(), so
    // that the refresh already shows it.
    if (content) panel->content = std::move(content);
    panel->refresh();
    // Takes back the 16 pixels that TrayState sets around its views, so the panel reaches the
    // edges; the stretch below it takes up the height it does not need.
    state.column->setContentsMargins(0, 0, 0, 0);
    state.column->addWidget(panel);
    state.column->addStretch(1);
    return *panel;
}

const bool registered = [] {
    addInBothAppearances("daily-toggle-off", QSize(420, 230), [](Fixtures& f) {
        auto state = std::make_unique<TrayState>(f);
        state->column->addWidget(new DailyScansToggle(*state->daily, 1'234'567, state.get()));
        state->column->addStretch(1);
        return state;
    });
    addInBothAppearances("daily-toggle-on-without-tray-item", QSize(420, 200), [](Fixtures& f) {
        auto state = std::make_unique<TrayState>(f, LoginItem::Status::requiresApproval);
        state->daily->setEnabled(true);
        state->daily->setShowsMenuBarItem(false);
        state->column->addWidget(new DailyScansToggle(*state->daily, std::nullopt, state.get()));
        state->column->addStretch(1);
        return state;
    });
    addInBothAppearances("daily-notes-approval", QSize(360, 80), [](Fixtures& f) {
        auto state = std::make_unique<TrayState>(f, LoginItem::Status::requiresApproval);
        state->daily->setEnabled(true);
        state->column->addWidget(new DailyScansNotes(*state->daily, state.get()));
        state->column->addStretch(1);
        return state;
    });
    addInBothAppearances("tray-panel-daily-off", QSize(360, 340), [](Fixtures& f) {
        auto state = std::make_unique<TrayState>(f);
        panelIn(*state, nullptr);
        return state;
    });
    addInBothAppearances("tray-panel-disks", QSize(360, 640), [](Fixtures& f) {
        auto state = std::make_unique<TrayState>(f);
        state->daily->setEnabled(true);
        // The backup disk has 1900 of 2000 GB available, so 5% is used, past the 3 of this rule.
        // The check must come after the rule, or it would find nothing to compare.
        state->model->spaceWatch().setRule("/media/ann/Backup", sablemere::SpaceAlert::Condition::diskUsed(3));
        state->model->spaceWatch().check();
        // The builder returns `state`, so the function cannot capture that local. The plain
        // pointer stays good because the panel is a child of the state and is deleted in its
        // destructor.
        TrayState* raw = state.get();
        panelIn(*state, [raw] {
            MenuBarPanelContent content;
            content.status = "Snapshot 2 hours ago";
            content.isEnabled = true;
            content.canScanNow = true;
            content.rows = summarisedRows(*raw);
            return content;
        });
        return state;
    });
    addInBothAppearances("tray-panel-no-disks", QSize(360, 170), [](Fixtures& f) {
        auto state = std::make_unique<TrayState>(f);
        state->daily->setEnabled(true);
        panelIn(*state, [] {
            // The model still has its three disks; the panel is empty because this content carries
            // no rows.
            MenuBarPanelContent content;
            content.isEnabled = true;
            return content;
        });
        return state;
    });
    addInBothAppearances("tray-panel-scanning", QSize(360, 240), [](Fixtures& f) {
        auto state = std::make_unique<TrayState>(f);
        state->daily->setEnabled(true);
        TrayState* raw = state.get();
        panelIn(*state, [raw] {
            MenuBarPanelContent content;
            content.status = "Scanning “Photos & <b>RAW<b> of a very long holiday”…";
            content.isEnabled = true;
            auto rows = summarisedRows(*raw);
            // Only the photo disk, the row for which summarisedRows leaves the changes unset.
            content.rows = {rows[2]};
            return content;
        });
        return state;
    });
    return true;
}();

}  // namespace
}  // namespace ferrowind::gallery
