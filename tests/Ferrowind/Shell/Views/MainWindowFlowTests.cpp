// The main road through the window, with the real model and scanner on a described machine: the start
// screen, "Choose Folder…" answered by a stand-in panel, the progress page, the map, and back to the disks.
#include <filesystem>
#include <fstream>
#include <memory>

#include <QAction>
#include <QImage>
#include <QPushButton>
#include <QToolBar>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Map/Views/ChartPane.hpp"
#include "Ferrowind/Map/Views/SunburstView.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Widgets/ElidedLabel.hpp"
#include "Ferrowind/Results/Views/ListPane.hpp"
#include "Ferrowind/Shell/Views/ContentView.hpp"
#include "Ferrowind/Shell/PlaceOpening.hpp"
#include "Ferrowind/Shell/Views/ScanProgressView.hpp"
#include "Ferrowind/Shell/Views/StartView.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

namespace ferrowind {
namespace {

using Page = ContentView::Page;

// The widgets need the QApplication before the model's fixture makes its core application.
struct WidgetApplication {
    WidgetApplication() { shelltest::application(); }
};

// Bases are constructed in the order listed, so WidgetApplication has to stay in front of
// AppModelTest.
class MainWindowFlow : private WidgetApplication, public testing::AppModelTest {
protected:
    // Two folders and one file at the top level make up the "3 items" that the list's footer shows
    // later.
    MainWindowFlow() {
        fixture = path("fixture");
        std::filesystem::create_directories(fixture + "/Pictures");
        std::filesystem::create_directories(fixture + "/Music");
        writeFile(fixture + "/Pictures/photo.jpg", 3'000'000);
        writeFile(fixture + "/Music/song.mp3", 2'000'000);
        writeFile(fixture + "/notes.txt", 400'000);
        AppEnvironment made = environment();
        // The rest of the fixture's environment stays; only the scanner is replaced, so that the
        // files written above are really read.
        made.makeScanner = AppEnvironment::defaultScanner();
        model = std::make_unique<AppModel>(*suite, std::move(made));
    }
    // The view was built on the model, so it has to go first.
    ~MainWindowFlow() override {
        view.reset();
        model.reset();
    }

    // Writes whole chunks of 4096 bytes, so the size is rounded up: 400'000 becomes 98 chunks, or
    // 401'408 bytes.
    static void writeFile(const std::string& file, std::size_t size) {
        std::ofstream out(file, std::ios::binary);
        const std::string chunk(4096, 'x');
        for (std::size_t written = 0; written < size; written += chunk.size()) out << chunk;
    }

    void makeView() {
        ContentView::Actions actions;
        actions.chooseFolder = [this] {
            PlaceOpening::chooseFolderToScan(*model, [this](const OpenPanelRequest& request, OpenPanelCompletion done) {
                panelMessages.push_back(request.message);
                done(sablemere::FileURL::directory(fixture));
            });
        };
        actions.showVolume = [this](const VolumeEntry& volume) { PlaceOpening::showVolume(*model, volume); };
        actions.rescan = [this] { PlaceOpening::rescan(*model); };
        view = std::make_unique<ContentView>(*model, std::move(actions));
        // A fixed palette keeps the later pixel comparison independent of the desktop's colours.
        view->setPalette(Theme::referencePalette(Theme::Appearance::light));
        view->resize(1320, 800);
        view->show();
    }

    std::string fixture;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ContentView> view;
    std::vector<std::string> panelMessages;
};

TEST_F(MainWindowFlow, ChooseFolderScansItAndShowsItsMapThenAllDisksReturnsToTheStartScreen) {
    makeView();
    EXPECT_EQ(view->currentPage(), Page::start);
    EXPECT_FALSE(view->toolBar().isVisibleTo(view.get()));

    view->startView().chooseFolderButton().click();
    ASSERT_EQ(panelMessages, std::vector<std::string>{"Choose a folder or volume to scan."});
    ASSERT_NE(model->scan(), nullptr);
    EXPECT_EQ(view->currentPage(), Page::progress);
    // A chosen folder opens its disk, read only in that folder.
    EXPECT_EQ(view->progressView().titleText(), QStringLiteral("Scanning “Computer”…"));
    EXPECT_FALSE(view->startView().chooseFolderButton().isEnabled());

    ASSERT_TRUE(waitForScanToEnd());
    // The result is installed once the finished scan's snapshot has been made in the background.
    ASSERT_TRUE(testing::processEventsUntil([this] { return model->resultState() != nullptr; }));
    // The model has its result at this point, but the view's own updates may still be queued; they
    // are run before the page is read.
    testing::processPendingEvents();
    ASSERT_EQ(view->currentPage(), Page::result);
    EXPECT_EQ(view->navigationTitle(), QStringLiteral("Computer"));

    // Rings are drawn: the middle of the innermost ring is neither the window's background nor empty.
    SunburstView& map = view->chartPane().sunburst();
    // Grabbing paints the map, so it comes before lastGeometry() and lastLayout(), which then
    // describe this very image.
    const QImage image = map.grab().toImage();
    const auto& geometry = map.lastGeometry();
    ASSERT_NE(map.lastLayout(), nullptr);
    EXPECT_GT(map.lastLayout()->sectorCount(), 0);
    // Halfway between the two radii keeps the sample off the ring's edges. With radii of 60 and
    // 100 it would lie 80 above the centre, as y grows downwards.
    const double middle = (geometry.innerRadius(0) + geometry.outerRadius(0)) / 2;
    const QColor ring = image.pixelColor(static_cast<int>(geometry.centerX), static_cast<int>(geometry.centerY - middle));
    const QColor background = view->palette().color(QPalette::Window);
    EXPECT_NE(ring.rgb(), background.rgb());
    // Beside the map, the list of the opened folder.
    EXPECT_EQ(view->listPane().footerText().fullText(), QStringLiteral("3 items"));

    EXPECT_TRUE(view->toolBar().isVisibleTo(view.get()));
    EXPECT_EQ(view->toolBarAction().text(), QStringLiteral("All Disks"));
    // This only brings the disk list to the front. The result stays on the model, the action now
    // names the way back, and triggering it again returns to the map without a new scan.
    view->toolBarAction().trigger();
    EXPECT_EQ(view->currentPage(), Page::start);
    EXPECT_TRUE(model->showsDiskList());
    EXPECT_EQ(view->toolBarAction().text(), QStringLiteral("Computer"));
    EXPECT_EQ(view->navigationTitle(), QStringLiteral("Ferrowind"));

    view->toolBarAction().trigger();
    EXPECT_EQ(view->currentPage(), Page::result);
}

// The flags overlap in the table to pin down which one wins. No source, or the disk list in front,
// gives the start page; after that a result beats a failure, a failure counts only while no scan
// runs, and what remains is progress.
TEST(ContentViewPage, FollowsTheModelsState) {
    // The flags stand in the order of page()'s arguments, and the rows are filled by position, so
    // the two have to change together.
    struct Case {
        bool source, diskList, result, failure, scan;
        Page page;
    };
    const Case cases[] = {
        {false, false, false, false, false, Page::start},  {false, false, true, true, true, Page::start},
        {true, true, true, false, true, Page::start},      {true, false, true, false, true, Page::result},
        {true, false, true, true, false, Page::result},    {true, false, false, true, false, Page::failure},
        {true, false, false, true, true, Page::progress},  {true, false, false, false, true, Page::progress},
        {true, false, false, false, false, Page::progress},
    };
    for (const auto& c : cases) {
        // On a mismatch the flags are printed as digits that identify the row: 10011 is a source
        // with a failure and a running scan, where progress is expected.
        EXPECT_EQ(ContentView::page(c.source, c.diskList, c.result, c.failure, c.scan), c.page)
            << c.source << c.diskList << c.result << c.failure << c.scan;
    }
    // The argument selects the compact layout, which allows a much smaller window than the full
    // one.
    EXPECT_EQ(ContentView::minimumContentSize(false), QSize(900, 560));
    EXPECT_EQ(ContentView::minimumContentSize(true), QSize(400, 520));
}

}  // namespace
}  // namespace ferrowind
