// What a scan poll costs the window, counted rather than timed: four times a second the model polls the
// scan, and only the views that read what the poll changed may read the model again.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Ferrowind/Map/Views/ChartPane.hpp"
#include "Ferrowind/Map/Views/ContentBar.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Results/Views/ListHeader.hpp"
#include "Ferrowind/Results/Views/ListPane.hpp"
#include "Ferrowind/Results/Views/ResultNotices.hpp"
#include "Ferrowind/Results/Views/ResultView.hpp"
#include "Ferrowind/Shell/Views/ContentView.hpp"
#include "Ferrowind/Shell/Views/ScanProgressView.hpp"
#include "Ferrowind/Shell/Views/StartView.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "tests/Ferrowind/Results/Views/ResultViewTestSupport.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using Tree = std::shared_ptr<const sablemere::ScanTree>;

/// The home folder as the scan has read it so far; `grown` bytes more in each later preview.
Tree preview(std::int64_t grown) {
    // The first argument is the index of the parent entry, with -1 for the root, so song.mp3
    // (parent 1) lies in Music. The files add up to 6100 bytes for preview(0) and 6600 for
    // preview(500); only the song grows, while names and structure stay the same.
    return makeTree({folder(-1, "ann"), folder(0, "Music"), file(1, "song.mp3", 4000 + grown), file(0, "notes.txt", 100),
                     file(0, "photo.jpg", 2000)});
}

class PollRefresh : public resulttest::ResultViewTest {
protected:
    // Brings the window to a settled result page before anything is counted. The first preview has
    // to be polled here, since a test that started on another page would count the page change as
    // refreshes.
    void SetUp() override {
        source = folderSource(machine.homeFolder);
        model().setSource(source);
        view = std::make_unique<ContentView>(model(), ContentView::Actions{});
        view->resize(1320, 800);
        view->show();
        model().startScan();
        poll(preview(0), 3);
        ASSERT_EQ(view->currentPage(), ContentView::Page::result);
    }
    // The view goes before the source it shows is released. The source is still null when SetUp
    // stopped before making it.
    void TearDown() override {
        view.reset();
        if (source) source->stopAccessing();
    }

    /// One poll step of the running scan, with what it hands to the main thread (colour maps) delivered.
    void tick() {
        model().scan()->tick();
        // Handling a delivered result may queue further work, so waiting and delivering are
        // repeated. Anything left over would be counted against the next step of a test.
        for (int round = 0; round < 3; ++round) {
            BackgroundWork::waitForAll();
            testing::processPendingEvents();
        }
    }
    void poll(Tree tree, std::int64_t items) {
        scanners.last().publishPreview(std::move(tree), items);
        tick();
    }

    // The keys are the names the test's expected sets use. Missing notices give -1 instead of a
    // call through a null pointer.
    std::map<std::string, int> refreshes() const {
        auto* notices = view->resultView().findChild<ResultNotices*>();
        return {{"window", view->refreshCount()},
                {"start screen", view->startView().refreshCount()},
                {"progress page", view->progressView().refreshCount()},
                {"result view", view->resultView().refreshCount()},
                {"notices", notices ? notices->refreshCount() : -1},
                {"map pane", view->chartPane().refreshCount()},
                {"content bar", view->chartPane().contentBar().refreshCount()},
                {"list pane", view->listPane().refreshCount()},
                {"list header", view->listPane().header().refreshCount()}};
    }

    std::shared_ptr<ScanSource> source;
    std::unique_ptr<ContentView> view;
};

TEST_F(PollRefresh, APollRefreshesOnlyTheViewsWhoseModelPropertiesChanged) {
    // Without the notices both counts would be -1, and the comparison would read that as a view
    // that was not refreshed.
    ASSERT_NE(view->resultView().findChild<ResultNotices*>(), nullptr);
    struct Case {
        const char* poll;
        std::function<void()> run;
        std::set<std::string> refreshed;
    };
    // The cases share one window and run in this order: "nothing new" means something only after
    // the preview of the case before it has been taken in.
    const Case cases[] = {
        {"more items counted, no new preview",
         [&] {
             scanners.last().publish(40);
             tick();
         },
         {}},
        {"a new preview of the same folder",
         [&] { poll(preview(500), 60); },
         {"window", "result view", "notices", "map pane", "content bar", "list pane"}},
        {"nothing new", [&] { tick(); }, {}},
    };
    for (const auto& c : cases) {
        const auto before = refreshes();
        c.run();
        std::set<std::string> refreshed;
        for (const auto& [name, count] : refreshes()) {
            // Only a changed count matters, not by how much: a view refreshed twice in one step is
            // listed once. The sets must match exactly, so a view that missed its refresh fails
            // the test as well as one that refreshed needlessly.
            if (count != before.at(name)) refreshed.insert(name);
        }
        EXPECT_EQ(refreshed, c.refreshed) << c.poll;
    }
}

}  // namespace
}  // namespace ferrowind
