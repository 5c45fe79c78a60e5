// The sources sidebar on a described machine: folded, expanded and floating, its disk and folder rows in
// their states, the folder cards by number of points, the change badges and the size chart.
#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "tests/Ferrowind/Model/ScriptedScanner.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sidebar/Views/FolderCard.hpp"
#include "Ferrowind/Widgets/FolderChangeBadge.hpp"
#include "Ferrowind/Sidebar/Views/FolderSizeChart.hpp"
#include "Ferrowind/Sidebar/Views/SourcesSidebar.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "Gallery/GalleryFixtures.hpp"
#include "Gallery/GalleryModel.hpp"
#include "Gallery/GalleryState.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ferrowind::gallery {
namespace {

// Decimal, and 64 bits wide because sizes such as 2000 * GB are far beyond a 32-bit integer.
constexpr std::int64_t GB = 1'000'000'000;
// In seconds, as addingSeconds() takes them.
constexpr double day = 86400;

// Scoped, so its enumerators don't clash with the constants folded, expanded and floating further
// down.
enum class Layout { folded, expanded, floating };

// Fills in only the three texts. Size, points, change and flags keep their defaults, so a caller
// sets just what its state is meant to show.
FolderItem item(std::string path, std::string name, std::string symbol) {
    FolderItem made;
    made.path = std::move(path);
    made.name = std::move(name);
    made.symbol = std::move(symbol);
    return made;
}

/// Points a day apart ending at the fixtures' clock.
std::vector<FolderPoint> points(const Fixtures& fixtures, std::vector<std::int64_t> sizes) {
    std::vector<FolderPoint> made;
    const auto end = fixtures.clock().now();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Three sizes get offsets of -6, -3 and 0 days, so the list runs from oldest to newest and
        // the last point falls on now. The index arithmetic is unsigned but can't wrap, as i stays
        // below the size and an empty list skips the loop. The cast comes before the minus sign
        // because negating an unsigned value would wrap.
        made.push_back({end.addingSeconds(-static_cast<double>(sizes.size() - 1 - i) * 3 * day), sizes[i]});
    }
    return made;
}

// The order matters: the card states below pick entries 0, 1 and 3 by index. Each change is
// written by hand and has to agree with the points, as in 182 - 170 = 12 GB for the home folder
// and 640 - 700 = -60 GB for the photos.
std::vector<FolderItem> favorites(const Fixtures& fixtures) {
    auto home = item("/home/ann", "Home", "house");
    home.isHome = true;
    home.diskNumber = 1;
    home.size = 182 * GB;
    home.points = points(fixtures, {170 * GB, 176 * GB, 182 * GB});
    home.change = 12 * GB;
    auto downloads = item("/home/ann/Downloads", "Downloads", "arrow.down.circle");
    downloads.size = 9 * GB;
    downloads.points = points(fixtures, {9 * GB});
    // Has neither size nor points, and its name holds a tag that would vanish if a label took the
    // text for rich text.
    auto odd = item("/home/ann/<img src=x> a folder with a very long name that does not fit", "<img src=x> a folder "
                    "with a very long name that does not fit", "folder");
    auto shrunk = item("/media/ann/Backup/Photos", "Photos", "photo");
    shrunk.diskNumber = 2;
    shrunk.size = 640 * GB;
    shrunk.points = points(fixtures, {700 * GB, 640 * GB});
    shrunk.change = -60 * GB;
    shrunk.isUncertain = true;
    // Read only in part: its size is a lower bound, as its change is uncertain.
    shrunk.sizeStatus = sablemere::NodeFlags::allocatedLowerBound;
    return {home, downloads, odd, shrunk};
}

/// A model on its own defaults and a described machine with three disks, and the sidebar over it.
class SidebarState final : public QWidget {
public:
    SidebarState(Fixtures& fixtures, Layout layout) {
        machine.homeFolder = "/home/ann";
        // As on Linux: every disk reads at once, with nothing to allow or forget.
        machine.sandboxed = false;
        // The device numbers and path recur in disk(), and the mount path in capacity(). Together
        // the three calls describe one disk, so change them together.
        machine.mount("/", "ext4", 8, 2, "/dev/sda2");
        machine.disk(8, 2, "/dev/sda2", "ROOT-UUID", std::nullopt, {false, false, false, "SSD"});
        machine.capacity("/", 500 * GB, 120 * GB);
        machine.mount("/media/ann/Backup", "ext4", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "BACKUP-UUID", std::string("Backup"), {true, true, false, "Passport"});
        machine.capacity("/media/ann/Backup", 2000 * GB, 1900 * GB);
        // Gets no capacity, and the network mount below has no disk entry either, so the sidebar
        // is also built over mounts with less known about them.
        machine.mount("/media/ann/a very long volume label <b>that</b> does not fit", "vfat", 8, 33, "/dev/sdc1");
        machine.disk(8, 33, "/dev/sdc1", std::nullopt, std::nullopt, {true, true, false, "Stick"});
        machine.mount("/mnt/nas", "nfs4", 0, 60, "nas:/export");
        // The counter gives each instance a folder of its own, sidebar-1, sidebar-2 and so on, so
        // settings saved by one state can't turn up in the next.
        defaults_ = std::make_unique<UserDefaults>(fixtures.scratch() / ("sidebar-" + std::to_string(++counter)) /
                                                   "defaults.json");
        AppEnvironment environment;
        environment.standardDefaults = defaults_.get();
        environment.homeDirectory = sablemere::FileURL::directory(machine.homeFolder);
        // Stopped at the same moment points() counts back from, which keeps ages the same on every
        // run.
        environment.clock = std::make_shared<sablemere::FixedClock>(fixtures.clock().now());
        environment.calendar = fixtures.calendar();
        environment.sources = machine.environment();
        environment.makeScanner = scanners.factory();
        model = std::make_unique<AppModel>(*defaults_, std::move(environment));
        model->disks().refresh();
        auto& panels = model->panels();
        // Runs delayed actions at once, so a panel doesn't wait for a timer before it opens. It
        // has to be in place before the hover below.
        panels.delay = [](QObject*, std::chrono::milliseconds, std::function<void()> action) { action(); };
        panels.setWindowContentWidth(layout == Layout::expanded ? 1320 : 900);
        // At most one of these two calls runs. Expanded keeps the panel open in the wider window,
        // floating only hovers over it in the narrow one, and folded leaves it untouched.
        if (layout == Layout::expanded) panels.toggleKeptOpen(PanelLayout::Side::sidebar, false);
        if (layout == Layout::floating) panels.setHovering(PanelLayout::Side::sidebar, true);
        model->setFolderItems(favorites(fixtures));

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        sidebar = new SourcesSidebar(*model, this);
        row->addWidget(sidebar);
        row->addStretch(1);
    }
    // The order here is essential. Left to itself, the sidebar would be deleted by the QWidget
    // base after the members, and so after the model it refers to. The model in turn uses
    // defaults_, which is declared last and would be destroyed first.
    ~SidebarState() override {
        delete sidebar;
        model.reset();
    }

    /// The startup disk open and a scan of the home folder running, so other disks are blocked.
    void scanHome() {
        // front() needs a volume in the list, so this relies on the mounts and the refresh() in
        // the constructor. The source is set before the scan starts, since the scan is to run on
        // it.
        model->setSource(homeFolderSource(model->disks().volumes().front(), machine.homeFolder, machine.environment()));
        model->startScan();
    }

    // The machine and the scanners come before the model, so they are still alive when it goes.
    testing::FakeMachine machine;
    testing::ScriptedScanners scanners;
    std::unique_ptr<AppModel> model;
    SourcesSidebar* sidebar = nullptr;

private:
    static inline int counter = 0;
    std::unique_ptr<UserDefaults> defaults_;
};

// As with the constants that follow, the value isn't read here: its initializer registers the
// state during static initialization.
const bool folded = addInBothAppearances("sidebar-folded", QSize(300, 640), [](Fixtures& f) {
    return std::make_unique<SidebarState>(f, Layout::folded);
});

const bool expanded = addInBothAppearances("sidebar-expanded", QSize(300, 640), [](Fixtures& f) {
    auto state = std::make_unique<SidebarState>(f, Layout::expanded);
    // The path has to equal that of an entry in favorites(), here the one with a single point.
    state->model->hoverFolder("/home/ann/Downloads", true);
    return state;
});

const bool floating = addInBothAppearances("sidebar-floating", QSize(300, 640), [](Fixtures& f) {
    return std::make_unique<SidebarState>(f, Layout::floating);
});

const bool blocked = addInBothAppearances("sidebar-scanning", QSize(300, 640), [](Fixtures& f) {
    auto state = std::make_unique<SidebarState>(f, Layout::expanded);
    state->scanHome();
    return state;
});

const bool dropMark = addInBothAppearances("sidebar-drop-mark", QSize(300, 640), [](Fixtures& f) {
    auto state = std::make_unique<SidebarState>(f, Layout::expanded);
    // Falls inside the list of four favorites, at neither end.
    state->model->setFavoriteDropIndex(2);
    return state;
});

/// A card on a plain background, as it stands beside its row.
std::unique_ptr<QWidget> card(Fixtures& f, FolderItem shown) {
    auto host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(10, 10, 10, 10);
    auto* made = new FolderCard(host.get());
    // The time and calendar come from the fixtures, so the dates on the card don't shift with the
    // day of the run.
    made->setItem(std::move(shown), f.clock().now(), f.calendar());
    layout->addWidget(made);
    // Takes up the spare height, so the card isn't stretched to fill the host.
    layout->addStretch(1);
    return host;
}

const bool cardNoScan = addInBothAppearances("folder-card-no-scan", QSize(300, 120), [](Fixtures& f) {
    auto shown = item("/home/ann/<b>Projects</b> with a name far too long for the card to show", "<b>Projects</b> "
                      "with a name far too long for the card to show", "folder");
    return card(f, shown);
});

const bool cardOnePoint = addInBothAppearances("folder-card-one-scan", QSize(300, 150), [](Fixtures& f) {
    return card(f, favorites(f)[1]);
});

const bool cardHistory = addInBothAppearances("folder-card-history", QSize(300, 280), [](Fixtures& f) {
    return card(f, favorites(f)[0]);
});

const bool cardStored = addInBothAppearances("folder-card-stored-size", QSize(300, 280), [](Fixtures& f) {
    auto shown = favorites(f)[3];
    shown.sizeDate = f.clock().now().addingSeconds(-2 * day);
    // Moves the newest point from now to two days ago, in line with the size date. The other point
    // is three days old, so the order still holds; a shift of more than three days would reverse
    // it.
    shown.points.back().date = f.clock().now().addingSeconds(-2 * day);
    return card(f, shown);
});

const bool flatChart = addInBothAppearances("folder-size-chart-flat", QSize(280, 92), [](Fixtures& f) {
    auto host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    auto* chart = new FolderSizeChart(host.get());
    // Equal sizes make the span between smallest and largest 0, a case where scaling by that span
    // would divide by zero.
    chart->setPoints(points(f, {5 * GB, 5 * GB, 5 * GB}));
    layout->addWidget(chart);
    return host;
});

const bool badges = addInBothAppearances("folder-change-badges", QSize(220, 80), [](Fixtures& f) {
    auto host = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(host.get());
    const auto now = f.clock().now();
    // The two badges cover both signs and both values of each flag: a gain of 1.5 GB over three
    // days with the flags off, and a loss of 2 MB over ninety days with them on.
    for (const auto& content : {FolderChangeBadge::Content{1'500'000'000, false, now.addingSeconds(-3 * day), now, false},
                                FolderChangeBadge::Content{-2'000'000, true, now.addingSeconds(-90 * day), now, true}}) {
        auto* badge = new FolderChangeBadge(host.get());
        badge->setContent(content);
        layout->addWidget(badge);
    }
    layout->addStretch(1);
    return host;
});

}  // namespace
}  // namespace ferrowind::gallery
