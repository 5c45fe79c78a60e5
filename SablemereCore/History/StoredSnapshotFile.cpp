#include "SablemereCore/History/StoredSnapshotFile.hpp"

#include <cerrno>
#include <optional>

#include "SablemereCore/History/SnapshotFileFormat.hpp"

namespace sablemere {

namespace {

/// A file that is changed in place this many times in a row while it is read is given up on.
constexpr int kReadings = 3;

}  // namespace

HistoryStore::Result<StoredSnapshotFile> StoredSnapshotFile::read(const HistoryFileSystem& fileSystem,
                                                                  const std::filesystem::path& file,
                                                                  Snapshot::Columns columns, std::uint64_t budget,
                                                                  SnapshotReadingBudget& shared) {
    using Error = HistoryStore::Error;
    for (int reading = 0; reading < kReadings; ++reading) {
        auto opened = fileSystem.openFile(file);
        if (!opened) return Unexpected{Error{opened.error()}};
        const HistoryFileSystem::OpenedFile& source = **opened;
        const HistoryFileSystem::FileIdentity identity = source.identity();
        if (identity.size < 0 || static_cast<std::uint64_t>(identity.size) > SnapshotFileFormat::maximumFileBytes) {
            return Unexpected{Error{platformErrorFromErrno(EFBIG, "read " + file.string())}};
        }
        std::optional<PlatformError> failed;
        // Within a turn, a reading that is read again is held no longer: only the version handed out is.
        SnapshotReadingBudget::Turn::Step step(shared);
        auto decoded = SnapshotFileFormat::decode(
            static_cast<std::uint64_t>(identity.size),
            [&](std::uint64_t offset, std::span<std::uint8_t> into) {
                auto done = source.readAt(offset, into);
                if (!done && !failed) failed = done.error();
                return done.hasValue();
            },
            SnapshotFileFormat::maximumPayloadBytes, columns, budget, shared);
        const auto now = source.identityNow();
        if (!now) return Unexpected{Error{now.error()}};
        // Changed in place while read, what was read may mix two versions; replaced under its name, it is
        // another file now. Either way the file is read again as it now stands. (Where the file system
        // notes the replacement on the old file, its change time shows it too.)
        if (*now != identity) continue;
        if (const auto standing = fileSystem.status(file); standing && standing->identity != identity) continue;
        if (failed) return Unexpected{Error{*failed}};
        if (!decoded) return Unexpected{Error{decoded.error()}};
        step.leaveToTurn();
        return StoredSnapshotFile{std::move(decoded).value(), identity};
    }
    return Unexpected{Error{platformErrorFromErrno(EAGAIN, "read " + file.string())}};
}

}  // namespace sablemere
