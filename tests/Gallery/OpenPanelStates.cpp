#include "Gallery/GalleryFixtures.hpp"
#include "Gallery/GalleryState.hpp"

#include <filesystem>

#include <QApplication>

#include "Ferrowind/Sources/Views/OpenPanelDialog.hpp"

namespace ferrowind::gallery {

namespace {

// The panel lists a folder of the gallery's own, so that every run shows the same names.
std::filesystem::path place(Fixtures& fixtures) {
    const auto folder = fixtures.scratch() / "open panel" / "Backup disk";
    for (const char* name : {"Documents", "Photos 2019–2026", "a folder with a very long name that keeps going & <b>not bold</b>",
                             "Ünïcödé"}) {
        std::filesystem::create_directories(folder / name);
    }
    return folder;
}

std::unique_ptr<QWidget> panel(Fixtures& fixtures, bool confirms, std::string message) {
    OpenPanelRequest request;
    request.directory = sablemere::FileURL::directory(place(fixtures).string());
    request.message = std::move(message);
    request.confirmsDirectory = confirms;
    auto dialog = std::make_unique<OpenPanelDialog>(request);
    // Let the file list read the folder before the picture is taken.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    return dialog;
}

const bool choosing = addInBothAppearances("open-panel-choose", QSize(720, 460), [](Fixtures& fixtures) {
    return panel(fixtures, false, "Choose a folder to scan.");
});

const bool confirming = addInBothAppearances("open-panel-confirm", QSize(720, 460), [](Fixtures& fixtures) {
    return panel(fixtures, true, "Click Scan to let Ferrowind read “Backup disk — a volume with a long name & <b>markup</b>”.");
});

}  // namespace

}  // namespace ferrowind::gallery
