/*
 * Supplies the gallery's states with one invented home folder, as trees, snapshot histories and
 * comparisons that come out the same on each run. make() builds the folder as it was some months
 * ago, and the histories and comparisons of past months are derived from its trees. The defaults,
 * today's tree and the two histories are made on first use and then kept, while other trees and
 * comparisons are built anew for each call. The stores write into a folder owned by the fixtures.
 */
#include "Gallery/GalleryFixtures.hpp"

#include "Ferrowind/Platform/UserDefaults.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

#include <stdexcept>

#include <string>

namespace ferrowind::gallery {

namespace {

using sablemere::Date;
using sablemere::NodeID;
using sablemere::NodeKind;

// In seconds. A month is taken as 30 of these throughout.
constexpr double day = 86400;

// Adds items to a tree builder with running identifiers and dates counted back from the tree's own
// time. The same calls in the same order give an item the same identifier in the tree of any
// month.
class TreeMaker {
public:
    /// `growth` scales the sizes of the growing items (1 for the tree of today).
    TreeMaker(Date now, double growth) : now_(now), growth_(growth), builder_("ann", NodeKind::directory, 1) {}

    // With a growth of 0.4, as five months ago, 14 GB become about 5.6 GB; fractions of a byte are
    // cut off.
    std::int64_t grown(std::int64_t bytes) const { return static_cast<std::int64_t>(static_cast<double>(bytes) * growth_); }

    NodeID folder(NodeID parent, std::string_view name, bool hidden = false) {
        return builder_.append(parent, name, NodeKind::directory, std::nullopt, std::nullopt, nextID(), age(40),
                               age(400), hidden);
    }
    // The given size is the logical one; the allocated size is that rounded up to whole blocks.
    NodeID file(NodeID parent, std::string_view name, std::int64_t bytes, double daysOld, bool hidden = false) {
        return sized(parent, name, NodeKind::file, rounded(bytes), bytes, daysOld, hidden);
    }
    // For items whose two sizes do not follow from each other, such as the sparse image. The
    // second date lies 30 days before the first.
    NodeID sized(NodeID parent, std::string_view name, NodeKind kind, std::int64_t allocated, std::int64_t logical,
                 double daysOld, bool hidden = false) {
        return builder_.append(parent, name, kind, allocated, logical, nextID(), age(daysOld), age(daysOld + 30),
                               hidden);
    }
    sablemere::TreeBuilder& builder() { return builder_; }

private:
    // Rounds up to blocks of 4096 bytes: 1200 gives 5295 / 4096 = 1 block, 4096 stays 4096 and 0
    // stays 0.
    static std::int64_t rounded(std::int64_t bytes) { return (bytes + 4095) / 4096 * 4096; }
    // Counted from the tree's time and not from today, so a file has the same age in the tree of
    // any month.
    Date age(double days) const { return now_.addingSeconds(-days * day); }
    // The first call returns 2, as counting starts after the 1 passed to the builder for the root.
    std::uint64_t nextID() { return ++id_; }

    Date now_;
    double growth_;
    sablemere::TreeBuilder builder_;
    std::uint64_t id_ = 1;
};

constexpr std::int64_t KB = 1000, MB = 1000 * KB, GB = 1000 * MB;

}  // namespace

// A fixed time and UTC keep dates in the pictures independent of the machine's clock and time
// zone.
Fixtures::Fixtures()
    : clock_(Date::fromUnixSeconds(nowUnixSeconds)),
      calendar_(sablemere::Calendar::utc()),
      folder_("ferrowind-gallery") {}

Fixtures::~Fixtures() = default;

UserDefaults& Fixtures::defaults() {
    if (!defaults_) defaults_ = std::make_unique<UserDefaults>(folder_.path() / "defaults.json");
    return *defaults_;
}

std::shared_ptr<const sablemere::ScanTree> Fixtures::tree() {
    if (!tree_) tree_ = treeMonthsAgo(0);
    return tree_;
}

std::shared_ptr<sablemere::HistoryStore> Fixtures::history() {
    if (history_) return history_;
    // Captures the fixtures themselves, so they have to outlive any use of the store that asks for
    // the time, also through a shared pointer handed out.
    const auto now = [this] { return clock_.now(); };
    history_ = std::make_shared<sablemere::HistoryStore>(folder_.path() / "History", calendar_, 200'000'000, now);
    const sablemere::HistorySource source{"GALLERY-DISK", "home/ann"};
    // Saves six snapshots from the oldest to the newest, dated 150, 120, 90, 60, 30 and 0 days
    // back.
    for (int monthsAgo = 5; monthsAgo >= 0; --monthsAgo) {
        // The last one uses the shared tree, so the newest snapshot describes the very tree that
        // tree() returns.
        const auto tree = monthsAgo == 0 ? this->tree() : treeMonthsAgo(monthsAgo);
        const Date date = clock_.now().addingSeconds(-monthsAgo * 30 * day);
        const auto snapshot = sablemere::Snapshot::ofScan(*tree, nullptr, 1'000'000, date,
                                                          sablemere::VolumeCapacity{500 * GB, 120 * GB}, calendar_);
        if (!history_->save(snapshot, source, 1, true)) throw std::runtime_error("gallery: cannot save a snapshot");
    }
    return history_;
}

std::shared_ptr<sablemere::HistoryStore> Fixtures::diskHistory() {
    if (diskHistory_) return diskHistory_;
    const auto now = [this] { return clock_.now(); };
    // A folder of its own keeps this store's files apart from those of history().
    diskHistory_ = std::make_shared<sablemere::HistoryStore>(folder_.path() / "DiskHistory", calendar_, 200'000'000, now);
    const auto snapshot = sablemere::Snapshot::ofScan(*tree(), nullptr, 1'000'000, clock_.now(),
                                                      sablemere::VolumeCapacity{500 * GB, 120 * GB}, calendar_);
    if (!diskHistory_->save(snapshot, sablemere::HistorySource{"GALLERY-DISK", ""}, 1, true)) {
        throw std::runtime_error("gallery: cannot save the disk's snapshot");
    }
    return diskHistory_;
}

// The root grows by 70 MB: Projects gains 90 and Documents loses 20. Of the 90, 80 are the new
// build folder. "Mail archive" had 25 MB and is missing from the later snapshot, which with a
// threshold of 10 MB may mean deleted or merely shrunk below it.
std::shared_ptr<const sablemere::SnapshotComparison> Fixtures::thresholdComparison(bool earlierCountsFolderBlocks) {
    using namespace sablemere::analysisfixture;
    Options earlier = at(clock_.now().addingSeconds(-30 * day));
    earlier.rootPath = "/home/ann";
    earlier.threshold = 10 * MB;
    earlier.countsFolderBlocks = earlierCountsFolderBlocks;
    Options later = at(clock_.now(), earlier);
    // Set explicitly because the later options start from the earlier ones. Passing false thus
    // makes the two scans count differently, passing true alike.
    later.countsFolderBlocks = true;
    return std::make_shared<const sablemere::SnapshotComparison>(
        snapshot({{"", 40'000 * MB}, {"Documents", 40 * MB}, {"Documents/Mail archive", 25 * MB}, {"Projects", 100 * MB},
                  {"Projects/ferro", 100 * MB}},
                 earlier),
        snapshot({{"", 40'070 * MB}, {"Documents", 20 * MB}, {"Projects", 190 * MB}, {"Projects/ferro", 190 * MB},
                  {"Projects/ferro/build", 80 * MB}},
                 later));
}

std::shared_ptr<const sablemere::SnapshotComparison> Fixtures::comparisonMonthsAgo(int monthsAgo) {
    // The snapshot's date is computed just like the time inside make(), so that the ages of its
    // files fit the date.
    const auto before = sablemere::Snapshot::ofScan(*treeMonthsAgo(monthsAgo), nullptr, 0,
                                                    clock_.now().addingSeconds(-monthsAgo * 30 * day), std::nullopt,
                                                    calendar_);
    const auto now = sablemere::Snapshot::ofScan(*tree(), nullptr, 0, clock_.now(), std::nullopt, calendar_);
    return std::make_shared<const sablemere::SnapshotComparison>(before, now);
}

std::shared_ptr<const sablemere::ScanTree> Fixtures::treeMonthsAgo(int monthsAgo) { return make(monthsAgo, false); }

// Built anew on each call, and never stored in tree_, which holds the finished tree.
std::shared_ptr<const sablemere::ScanTree> Fixtures::previewTree() { return make(0, true); }

std::shared_ptr<const sablemere::ScanTree> Fixtures::make(int monthsAgo, bool isPreview) {
    // The growth falls by 0.12 a month: 1 today, 0.4 five months ago, 0.04 at eight. Nine months
    // would give -0.08 and with it negative sizes, so eight is the limit.
    TreeMaker t(clock_.now().addingSeconds(-monthsAgo * 30 * day), 1.0 - 0.12 * monthsAgo);
    const NodeID root = NodeID{0};

    const NodeID movies = t.folder(root, "Videos");
    t.file(movies, "Holiday in Lisbon 2025.mp4", t.grown(14 * GB), 330);
    t.file(movies, "Screen recording.mov", 2 * GB + 300 * MB, 12);
    const NodeID pictures = t.folder(root, "Pictures");
    const NodeID camera = t.folder(pictures, "Camera");
    for (int i = 0; i < 40; ++i) {
        // Sizes run from 3 MB to 3 MB + 39 × 97 KB, about 6.8 MB, and ages from 20 to 20 + 39 × 17
        // = 683 days.
        t.file(camera, "IMG_" + std::to_string(4100 + i) + ".jpg", 3 * MB + i * 97 * KB, 20 + i * 17);
    }
    t.file(pictures, "panorama.heic", 48 * MB, 600);
    const NodeID music = t.folder(root, "Music");
    for (int i = 0; i < 12; ++i) t.file(music, "Track " + std::to_string(i + 1) + ".flac", 28 * MB + i * MB, 700);
    const NodeID documents = t.folder(root, "Documents");
    t.file(documents, "Annual report.pdf", 12 * MB, 90);
    t.file(documents, "Thesis – final (really final).docx", 3 * MB, 500);
    t.file(documents, "Budget.ods", 180 * KB, 3);
    const NodeID mail = t.folder(documents, "Mail archive");
    // Many tiny files, from 1200 to 5393 bytes. Up to number 413 (4091 bytes) one block is enough;
    // from 414 (4098 bytes) they take two.
    for (int i = 0; i < 600; ++i) t.file(mail, "message-" + std::to_string(i) + ".eml", 1200 + i * 7, i);
    const NodeID apps = t.folder(root, "Applications");
    // Added through the builder because folder() makes plain directories only. The running
    // identifiers end at 824 in this tree, so 900 here and 990 for the mount point stay unique as
    // long as not many more items are added.
    const NodeID editor = t.builder().append(apps, "Editor.app", NodeKind::package, std::nullopt, std::nullopt, 900,
                                             std::nullopt, std::nullopt, false);
    t.file(editor, "editor", 310 * MB, 60);
    t.file(apps, "Tool.AppImage", 120 * MB, 45);
    const NodeID projects = t.folder(root, "Projects");
    const NodeID ferro = t.folder(projects, "ferro");
    t.file(ferro, "main.cpp", 24 * KB, 1);
    const NodeID modules = t.folder(ferro, "node_modules");
    for (int i = 0; i < 80; ++i) t.file(modules, "package-" + std::to_string(i) + ".js", 40 * KB + i * KB, 30);
    const NodeID build = t.folder(ferro, "build");
    t.file(build, "ferro.o", 80 * MB, 1);
    const NodeID models = t.folder(root, ".ollama", true);
    t.file(models, "llama-3-8b.gguf", 4 * GB + 700 * MB, 150);
    const NodeID vms = t.folder(root, "VirtualBox VMs");
    t.file(vms, "debian.qcow2", t.grown(9 * GB), 240);
    const NodeID downloads = t.folder(root, "Downloads");
    t.file(downloads, "backup-2024.tar.gz", 2 * GB, 720);
    t.file(downloads, "fonts.zip", 40 * MB, 200);
    t.file(downloads, "installer.iso", t.grown(900 * MB), 400);
    t.file(downloads, "a very long file name that goes on and on and on to test how the views elide text.txt",
           2 * KB, 5);
    t.file(downloads, "na\xc3\xafve r\xc3\xa9sum\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.pdf",
           800 * KB, 9);
    // Only the top folder is flagged as hidden; the items inside it are added without the flag.
    const NodeID cache = t.folder(root, ".cache", true);
    const NodeID thumbnails = t.folder(cache, "thumbnails");
    for (int i = 0; i < 50; ++i) t.file(thumbnails, "thumb-" + std::to_string(i) + ".png", 30 * KB, 2);
    t.file(cache, "pip.cache", t.grown(600 * MB), 10);
    const NodeID logs = t.folder(root, ".local", true);
    const NodeID state = t.folder(logs, "state");
    t.file(state, "session.log", 45 * MB, 0.5);
    t.file(root, ".bash_history", 90 * KB, 0.1, true);
    // A sparse disk image: large logically, little allocated.
    t.sized(root, "sparse.img", NodeKind::file, 2 * MB, 20 * GB, 100);
    t.file(root, "core.dump", 300 * MB, 15);
    // Another file system mounted inside the home folder.
    t.builder().append(root, "Backup drive", NodeKind::mountPoint, std::nullopt, std::nullopt, 990, std::nullopt,
                       std::nullopt, false);
    const NodeID locked = t.folder(root, "Private");
    // The mark says that the missing contents are unknown and not empty, and the issue records
    // why, with EACCES as its error number.
    t.builder().markContentsUnread(locked);
    t.builder().recordIssue(locked, sablemere::IssueKind::permissionDenied, 13, "Permission denied");

    if (isPreview) {
        // Marked once the items are in place, so a preview has the same nodes as the finished tree
        // and differs in these four folders and in the last argument of finish().
        for (const NodeID reading : {vms, camera, modules, downloads}) t.builder().markStillScanning(reading);
    }
    return t.builder().finish(sablemere::FileURL::directory("/home/ann"), sablemere::ScanCoverage::whole(), !isPreview);
}

}  // namespace ferrowind::gallery
