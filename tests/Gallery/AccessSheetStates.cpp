/*
 * Registers three pictures of the access sheet through static initialisers, which run before main.
 * The helpers build an AccessRequest by value and sheet() moves it into a new AccessSheet, with
 * null for its two other arguments.
 */
#include "Gallery/GalleryState.hpp"

#include "Ferrowind/Sources/Views/AccessSheet.hpp"

namespace ferrowind::gallery {

namespace {

std::unique_ptr<QWidget> sheet(AccessRequest request) {
    return std::make_unique<AccessSheet>(std::move(request), nullptr, nullptr);
}

AccessRequest volume() {
    AccessRequest request;
    // The name mixes a dash, an ampersand and tags, so the picture shows whether the sheet prints
    // a volume's name literally.
    request.title = "Allow Ferrowind to read \u201CBackup \u2014 a disk with a long name & <b>markup</b>\u201D";
    request.place = "\u201CBackup \u2014 a disk with a long name & <b>markup</b>\u201D";
    request.isRemembered = true;
    return request;
}

AccessRequest home() {
    AccessRequest request;
    request.title = "Allow Ferrowind to read your home folder";
    request.place = "your home folder";
    return request;
}

const bool volumeSheet = addInBothAppearances("access-sheet-volume", QSize(520, 255), [](Fixtures&) {
    return sheet(volume());
});

const bool homeSheet = addInBothAppearances("access-sheet-home", QSize(520, 225), [](Fixtures&) {
    return sheet(home());
});

// Only where the system asks about protected data, which Linux never does.
const bool twoSteps = addInBothAppearances("access-sheet-two-steps", QSize(520, 350), [](Fixtures&) {
    // Starting from home() keeps the text equal to the home picture's, so the two differ by the
    // flag and the height.
    AccessRequest request = home();
    request.mayAskAboutProtectedData = true;
    return sheet(request);
});

}  // namespace

}  // namespace ferrowind::gallery
