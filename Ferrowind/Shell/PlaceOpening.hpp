#pragma once
#include <string>

#include "Ferrowind/Sources/OpenPanelRequest.hpp"

namespace ferrowind {

class AppModel;
struct VolumeEntry;

/// The window's ways into a scan: a folder chosen in the open panel, a disk card, a place handed over.
/// Each opens the place as the model's source and scans it, one location at a time.
namespace PlaceOpening {

/// Opens the folder or volume at `path` (made absolute by the caller) and scans it. A place that cannot
/// be scanned raises an alert; while a scan runs nothing opens.
void open(AppModel& model, const std::string& path);
/// Runs the open panel and opens what the user chose.
void chooseFolderToScan(AppModel& model, const OpenPanelRunner& runPanel);
/// Opens a disk from its card: the open source's disk shows its map again.
void showVolume(AppModel& model, const VolumeEntry& volume);
/// Opens the user's home folder.
void scanHomeFolder(AppModel& model);
/// Scans the open source again while no scan runs.
void rescan(AppModel& model);

}  // namespace PlaceOpening

}  // namespace ferrowind
