// Names from disk in the window's tooltips: a name that looks like markup is shown as the letters it is made of,
// an ordinary one as it always was.
#include <QLabel>
#include <string>
#include <tuple>
#include <utility>
#include <gtest/gtest.h>

#include "Ferrowind/Results/Views/PathBar.hpp"
#include "Ferrowind/Shell/Views/ScanProgressView.hpp"
#include "Ferrowind/Shell/Views/StartView.hpp"
#include "Ferrowind/Shell/Views/VolumeCard.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "SablemereCore/Scan/FolderPath.hpp"
#include "tests/Ferrowind/Shell/Views/WindowTestSupport.hpp"

namespace ferrowind {
namespace {

enum class Place { blockedCard, scannedPath, pathBar };

class NamesFromDisk : public windowtest::WindowTest, public ::testing::WithParamInterface<std::tuple<Place, const char*>> {
protected:
    /// The tooltip of the start screen's card of a disk labelled `name`, blocked while a folder is scanned, and
    /// the text it shows.
    std::pair<QString, std::string> blockedCard(const std::string& name) {
        machine.mount("/media/ann/usb", "vfat", 8, 17, "/dev/sdb1");
        machine.disk(8, 17, "/dev/sdb1", "STICK", name);
        model().disks().refresh();
        StartView view(model(), {});
        startScan(path("home/ann"));
        model().setShowsDiskList(true);
        const auto cards = view.cards();
        if (cards.size() != 2) {
            ADD_FAILURE() << cards.size() << " cards";
            return {};
        }
        return {cards[1]->toolTip(), "Stop the scan of “ann” to open “" + name + "”."};
    }

    /// The tooltip of the progress page's path while the scan reads the folder `name`.
    std::pair<QString, std::string> scannedPath(const std::string& name) {
        ScanRun& run = startScan(path("home/ann"));
        ScanProgressView page(model());
        page.resize(1200, 600);
        page.show();
        const std::string folder = path("home/ann/" + name);
        scanners.last().publish(1);
        scanners.last().progress().setCurrentPath(sablemere::FolderPath::root(folder));
        run.tick();
        for (const QLabel* label : page.findChildren<QLabel*>()) {
            if (label->text() == QString::fromStdString(folder)) return {label->toolTip(), folder};
        }
        ADD_FAILURE() << "no label shows " << folder;
        return {};
    }

    /// The tooltip of the path bar over a source named `name`.
    std::pair<QString, std::string> pathBar(const std::string& name) {
        PathBar bar(model());
        bar.setRootName(QString::fromStdString(name));
        return {bar.toolTip(), name};
    }
};

TEST_P(NamesFromDisk, TheTooltipShowsTheNameAsItIs) {
    const auto [place, name] = GetParam();
    const auto [tip, text] = place == Place::blockedCard   ? blockedCard(name)
                             : place == Place::scannedPath ? scannedPath(name)
                                                           : pathBar(name);
    const QString shown = QString::fromStdString(text);
    EXPECT_EQ(tip, ItemStyle::plainToolTip(shown));
    EXPECT_EQ(windowtest::shownToolTip(tip), shown);
}

std::string caseName(const ::testing::TestParamInfo<NamesFromDisk::ParamType>& info) {
    static const char* const places[] = {"BlockedCard", "ScannedPath", "PathBar"};
    return places[static_cast<int>(std::get<0>(info.param))] + std::string("_") + std::to_string(info.index % 5);
}

// An ordinary name, tags, an image, a name that is an entity already, and the characters markup is made of.
INSTANTIATE_TEST_SUITE_P(Places, NamesFromDisk,
                         ::testing::Combine(::testing::Values(Place::blockedCard, Place::scannedPath, Place::pathBar),
                                            ::testing::Values("Stick", "<b>Stick</b>", "<img src=\"x.png\">",
                                                              "Tom &amp; Jerry", "a < b & c")),
                         caseName);

}  // namespace
}  // namespace ferrowind
