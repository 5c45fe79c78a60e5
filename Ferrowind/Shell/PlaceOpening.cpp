/*
 * Hands each way into a scan to the application model, which does the work; nothing is kept here
 * between calls.
 */
#include "Ferrowind/Shell/PlaceOpening.hpp"

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"

namespace ferrowind {

namespace PlaceOpening {

void open(AppModel& model, const std::string& path) { model.open({sablemere::FileURL::directory(path)}, false); }

void chooseFolderToScan(AppModel& model, const OpenPanelRunner& runPanel) {
    // An empty runner leaves the model's own in place; a given one replaces it beyond this call.
    if (runPanel) model.runOpenPanel = runPanel;
    model.chooseFolderToScan();
}

void showVolume(AppModel& model, const VolumeEntry& volume) { model.showVolume(volume); }

void scanHomeFolder(AppModel& model) { model.requestHomeFolderAccess(); }

void rescan(AppModel& model) { model.rescan(); }

}  // namespace PlaceOpening

}  // namespace ferrowind
