#include "Gallery/GalleryState.hpp"

#include "Ferrowind/Agent/Views/AgentConnectSheet.hpp"

namespace ferrowind::gallery {

namespace {

// A path with a blank and a quote, as the sheet quotes it for a shell.
const bool connectSheet = addInBothAppearances("agent-connect-sheet", QSize(600, 394), [](Fixtures&) {
    auto sheet = std::make_unique<AgentConnectSheet>(nullptr, nullptr, "/home/ann/My Apps/ann's ferrowind");
    return sheet;
});

}  // namespace

}  // namespace ferrowind::gallery
