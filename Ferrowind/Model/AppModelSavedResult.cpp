// Saved results: a snapshot shown instead of a rescan, and its folders checked against the disk.
#include "Ferrowind/Model/AppModel.hpp"

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

std::optional<AppModel::StoredSnapshot> AppModel::storedSnapshot(const ScanSource&) const { return std::nullopt; }

bool AppModel::showStoredSnapshot() { return false; }

void AppModel::checkSavedFolder(sablemere::NodeID) {}

void AppModel::markChangedOnDisk(const sablemere::SnapshotCheck::Difference&, const sablemere::FileURL&) {}

}  // namespace ferrowind
