#pragma once
// What every gallery state draws from: one fixed clock and calendar, a scratch folder, user defaults in
// that folder and one scan tree made by the real tree builder. Everything is made on first use and shared
// by all states, so states of different views show the same data.
#include <filesystem>
#include <memory>

#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "Support/TemporaryFolder.hpp"

namespace sablemere {
class HistoryStore;
class SnapshotComparison;
}

namespace ferrowind {
class UserDefaults;
}

namespace ferrowind::gallery {

class Fixtures {
public:
    Fixtures();
    ~Fixtures();

    /// The moment every state is drawn at, in seconds since 1970: 2026-06-15 10:00 UTC.
    static constexpr double nowUnixSeconds = 1781517600;
    /// `nowUnixSeconds`, standing still.
    const sablemere::FixedClock& clock() const { return clock_; }
    const sablemere::Calendar& calendar() const { return calendar_; }
    /// A folder that lives as long as the gallery run.
    const std::filesystem::path& scratch() const { return folder_.path(); }
    /// Preferences in the scratch folder, empty at first.
    UserDefaults& defaults();

    /// A home folder "/home/ann" with every content category, dates over the last two years, hidden
    /// items, a sparse file, a folder of many small files, a mount point and an unreadable folder.
    std::shared_ptr<const sablemere::ScanTree> tree();
    /// The tree as it was `monthsAgo` months earlier: the same items, smaller (most of all the videos and
    /// downloads), so that changes show.
    std::shared_ptr<const sablemere::ScanTree> treeMonthsAgo(int monthsAgo);
    /// The tree as a running scan's live preview shows it: no details, and the virtual machines, the camera
    /// pictures, the node modules and the downloads (with the folders above them) still being read.
    std::shared_ptr<const sablemere::ScanTree> previewTree();
    /// A history store in the scratch folder with a snapshot of the home folder on the 15th of each of the
    /// last six months (the newest being the tree itself), on the volume "GALLERY-DISK".
    std::shared_ptr<sablemere::HistoryStore> history();
    /// A history store of its own with one snapshot of the whole volume "GALLERY-DISK" (the tree, taken
    /// now), as a disk scanned once leaves it.
    std::shared_ptr<sablemere::HistoryStore> diskHistory();
    /// The tree compared with the tree `monthsAgo` months earlier, snapshotted 30 days a month apart.
    std::shared_ptr<const sablemere::SnapshotComparison> comparisonMonthsAgo(int monthsAgo);
    /// The home folder's snapshots of a month ago and now as the history keeps them, folders of 10 MB and more:
    /// the mail archive went from 25 MB to under 10 MB and the project's build folder grew past it, neither
    /// known gone or new. `earlierCountsFolderBlocks` tells whether the earlier snapshot was made once folders'
    /// own blocks were counted, as the later one is.
    std::shared_ptr<const sablemere::SnapshotComparison> thresholdComparison(bool earlierCountsFolderBlocks = true);

private:
    std::shared_ptr<const sablemere::ScanTree> make(int monthsAgo, bool isPreview);

    sablemere::FixedClock clock_;
    sablemere::Calendar calendar_;
    sablemere::testing::TemporaryFolder folder_;
    std::unique_ptr<UserDefaults> defaults_;
    std::shared_ptr<const sablemere::ScanTree> tree_;
    std::shared_ptr<sablemere::HistoryStore> history_;
    std::shared_ptr<sablemere::HistoryStore> diskHistory_;
};

}  // namespace ferrowind::gallery
