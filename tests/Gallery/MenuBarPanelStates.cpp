// The tray's views over a real model and daily snapshots on a described machine: the daily snapshot's
// group of settings and its notes.
#include "App/FakeMachine.hpp"
#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/MenuBarViews/DailyScansNotes.hpp"
#include "Ferrowind/MenuBarViews/DailyScansToggle.hpp"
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
    explicit TrayState(Fixtures& fixtures, LoginItem::Status loginStatus = LoginItem::Status::enabled)
        : loginStatus_(loginStatus) {
        setAutoFillBackground(true);
        machine.homeFolder = "/home/ann";
        machine.mount("/", "ext4", 8, 2, "/dev/sda2");
        machine.disk(8, 2, "/dev/sda2", "ROOT-UUID", std::nullopt, {false, false, false, "Samsung SSD 980"});
        machine.capacity("/", 500 * GB, 120 * GB);
        machine.mount("/media/ann/Backup", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "BACKUP-UUID", std::string("Backup"), {true, true, false, "Passport"});
        machine.capacity("/media/ann/Backup", 2000 * GB, 1900 * GB);
        machine.mount("/media/ann/Photos & <b>RAW</b> of a very long holiday", "exfat", 8, 33, "/dev/sdc1");
        machine.disk(8, 33, "/dev/sdc1", "PHOTOS-UUID", std::nullopt, {true, true, false, "Stick"});
        machine.capacity("/media/ann/Photos & <b>RAW</b> of a very long holiday", 256 * GB, 12 * GB);
        defaults = std::make_unique<UserDefaults>(fixtures.scratch() / ("tray-" + std::to_string(++counter)) /
                                                  "defaults.json");
        AppEnvironment environment;
        environment.standardDefaults = defaults.get();
        environment.homeDirectory = sablemere::FileURL::directory(machine.homeFolder);
        environment.clock = std::make_shared<sablemere::FixedClock>(fixtures.clock().now());
        environment.calendar = fixtures.calendar();
        environment.sources = machine.environment();
        model = std::make_unique<AppModel>(*defaults, std::move(environment));
        model->disks().refresh();
        LoginItem login;
        login.status = [this] { return loginStatus_; };
        login.registerItem = [] { return LoginItem::Result{}; };
        login.unregister = [] { return LoginItem::Result{}; };
        daily = std::make_unique<DailyScans>(*model, *defaults, std::move(login), false);
        column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
    }
    ~TrayState() override {
        // The views observe the daily snapshots and the model: they go first.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
        daily.reset();
        model.reset();
    }

    testing::FakeMachine machine;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<DailyScans> daily;
    QVBoxLayout* column = nullptr;

private:
    static inline int counter = 0;
    LoginItem::Status loginStatus_;
};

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
    return true;
}();

}  // namespace
}  // namespace ferrowind::gallery
