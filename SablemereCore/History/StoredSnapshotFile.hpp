#pragma once
#include <filesystem>

#include "SablemereCore/History/HistoryFileSystem.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/History/SnapshotReadingCost.hpp"

namespace sablemere {

/// A snapshot file of the store, read through one descriptor of it: checked from its first bytes and block
/// headers before more of it is read, and read a block at a time, so that a file is never held whole nor read
/// whole only to be refused. What is read is one version of the file, the newest: one replaced under its
/// name or changed in place while read is read again as it now stands.
struct StoredSnapshotFile {
    Snapshot snapshot;
    /// The version of the file that was read.
    HistoryFileSystem::FileIdentity identity;

    /// The file's refusals, as the store reports them: the file system's error when it cannot be opened or
    /// read or exceeds the largest snapshot file (EFBIG), the decoding error when it is no readable snapshot.
    static HistoryStore::Result<StoredSnapshotFile> read(const HistoryFileSystem& fileSystem,
                                                         const std::filesystem::path& file,
                                                         Snapshot::Columns columns = Snapshot::Columns::all,
                                                         std::uint64_t budget = SnapshotReadingCost::budget(),
                                                         SnapshotReadingBudget& shared = SnapshotReadingBudget::process());
};

}  // namespace sablemere
