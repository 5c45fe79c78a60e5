// The folder search panel: the name search idle, running and finished without results, the largest places,
// a colour group's folders with their bytes, and a hovered row with its copy button.
#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Search/FolderSearchSession.hpp"
#include "Ferrowind/Search/Views/FolderSearchResults.hpp"
#include "Ferrowind/Search/Views/FolderSearchView.hpp"
#include "Gallery/GalleryFixtures.hpp"
#include "Gallery/GalleryModel.hpp"
#include "Gallery/GalleryState.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace ferrowind::gallery {

namespace {

using sablemere::NodeID;
using sablemere::NodeKind;
using Lens = FolderSearchSession::Lens;
using Phase = FolderSearchSession::Phase;

constexpr std::int64_t MB = 1'000'000;
const QSize panelSize(420, 560);

/// A home folder with odd and long names, photos and music for the colour groups, and unless it was read
/// completely a folder refused by the system's protection (which the user could allow) and one refused by
/// its permissions.
std::shared_ptr<const sablemere::ScanTree> searchTree(bool complete) {
    sablemere::TreeBuilder b("ann", NodeKind::directory, 100);
    // Allocated and logical size get the same number, and items have neither an identifier nor
    // dates. Folders are added with 0 bytes of their own.
    const auto add = [&](NodeID parent, std::string_view name, NodeKind kind, std::int64_t bytes = 0) {
        return b.append(parent, name, kind, bytes, bytes, std::nullopt, std::nullopt, std::nullopt, false);
    };
    const NodeID documents = add(NodeID::root, "Documents", NodeKind::directory);
    const NodeID privateFolder = add(documents, "Private records", NodeKind::directory);
    add(privateFolder, "ledger.ods", NodeKind::file, 3 * MB);
    // Both refused folders have the same kind of issue and differ in the error number: 1 is EPERM
    // here, 13 is EACCES for "locked" below. This folder keeps its file and is not marked as
    // unread, so it is refused only in part.
    if (!complete) b.recordIssue(privateFolder, sablemere::IssueKind::permissionDenied, 1, "Operation not permitted");
    const NodeID projects = add(documents, "Projects", NodeKind::directory);
    // 64 + 58 = 122 MB, exactly the size of the folder with tags in its name below, so two folders
    // tie.
    add(projects, "plan.pdf", NodeKind::file, 64 * MB);
    add(projects, "budget.xlsx", NodeKind::file, 58 * MB);
    const NodeID hostile = add(NodeID::root, "<b>x</b> reports & drafts", NodeKind::directory);
    add(hostile, "notes.txt", NodeKind::file, 122 * MB);
    const NodeID longName = add(NodeID::root,
                                "A very long folder name that keeps going and going until the row has to cut it "
                                "somewhere in the middle",
                                NodeKind::directory);
    add(longName, "big.bin", NodeKind::file, 88 * MB);
    // The replacement character stands where a name's bytes could not be read as text.
    const NodeID bad = add(NodeID::root, "bad\uFFFD archive", NodeKind::directory);
    add(bad, "old.zip", NodeKind::file, 56 * MB);
    const NodeID pictures = add(NodeID::root, "Pictures", NodeKind::directory);
    const NodeID holidays = add(pictures, "Holidays 2025", NodeKind::directory);
    // The photos lie on two levels: 3 × 70 = 210 MB in the inner folder and 2 × 65 = 130 MB
    // directly in Pictures, 340 MB together.
    for (const char* name : {"beach.jpg", "hills.jpg", "lake.jpg"}) add(holidays, name, NodeKind::file, 70 * MB);
    for (const char* name : {"cat.jpg", "dog.jpg"}) add(pictures, name, NodeKind::file, 65 * MB);
    const NodeID music = add(NodeID::root, "Music", NodeKind::directory);
    for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) add(music, name, NodeKind::file, 40 * MB);
    const NodeID var = add(NodeID::root, ".var", NodeKind::directory);
    const NodeID apps = add(var, "app", NodeKind::directory);
    const NodeID maps = add(apps, "org.gnome.Maps", NodeKind::directory);
    add(maps, "tiles.db", NodeKind::file, 95 * MB);
    const NodeID bundle = add(NodeID::root, "Library.bundle", NodeKind::package);
    add(bundle, "contents.bin", NodeKind::file, 60 * MB);
    if (!complete) {
        const NodeID locked = add(NodeID::root, "locked", NodeKind::directory);
        // Marking the folder tells an unread one from an empty one; the issue adds the reason.
        // Both have to be recorded before finish().
        b.markContentsUnread(locked);
        b.recordIssue(locked, sablemere::IssueKind::permissionDenied, 13, "Permission denied");
    }
    // The last argument is true even with refused folders: the scan ended, though it could not
    // read everything.
    return b.finish(sablemere::FileURL::directory("/home/ann"), sablemere::ScanCoverage::whole(), true);
}


/// The panel over a model of its own, with a search opened on the tree.
std::unique_ptr<QWidget> searchPanel(Fixtures& fixtures, const std::function<void(AppModel&)>& drive,
                                     bool complete = false) {
    auto holder = std::make_unique<QWidget>();
    AppModel& model = modelShowing(fixtures, holder.get(), searchTree(complete));
    auto* view = new FolderSearchView(model, holder.get());
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    model.openFolderSearch();
    // Runs last, because the callbacks use the session that openFolderSearch() opens, some of them
    // without checking for null.
    drive(model);
    return holder;
}

// Runs the event loop until the search leaves its running phase, so that callers can read the
// results in the next statement. Returns at once if no session is open or none is running. Other
// waiting events are delivered meanwhile as well.
void finish(AppModel& model) {
    QTimer tick;  // wakes the sleeping wait to look at the phase again
    tick.start(10);
    while (model.folderSearch() && model.folderSearch()->phase() == Phase::running) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

const bool idle = addInBothAppearances("folder-search-idle", panelSize,
                                       [](Fixtures& f) { return searchPanel(f, [](AppModel&) {}); });

const bool running = addInBothAppearances("folder-search-running", panelSize, [](Fixtures& f) {
    return searchPanel(f, [](AppModel& model) {
        // The search is run to its end first and only then set back to running. Caught in the
        // middle, it would show a different number of rows from one run to the next.
        model.searchFolders("r");
        finish(model);
        // As it looks between two batches.
        model.folderSearch()->setPhase(Phase::running);
    });
});

const bool found = addInBothAppearances("folder-search-found", panelSize, [](Fixtures& f) {
    return searchPanel(f, [](AppModel& model) {
        model.searchFolders("r");
        finish(model);
        // The matches are there only after finish(). Index 1 is the second one, and at() throws if
        // the tree ever yields fewer than two for this letter.
        model.selectFolderSearchResult(model.folderSearch()->matches().at(1).id);
    });
});

const bool notFound = addInBothAppearances("folder-search-not-found", panelSize, [](Fixtures& f) {
    return searchPanel(
        f,
        [](AppModel& model) {
            // No name in the tree contains this word. The true below asks for the tree without
            // refused folders, so the search could look everywhere.
            model.searchFolders("nowhere");
            finish(model);
        },
        true);
});

const bool notFoundIncomplete = addInBothAppearances("folder-search-not-found-incomplete", panelSize, [](Fixtures& f) {
    return searchPanel(
        f,
        [](AppModel& model) {
            // The same search over the tree with two refused folders, where a missing result does
            // not prove that no such folder exists.
            model.searchFolders("nowhere");
            finish(model);
        });
});

const bool largest = addInBothAppearances("folder-search-largest", panelSize, [](Fixtures& f) {
    return searchPanel(f, [](AppModel& model) {
        model.showFolderSearch(Lens::largest(), std::nullopt);
        finish(model);
    });
});

const bool ranking = addInBothAppearances("folder-search-ranking", panelSize, [](Fixtures& f) {
    return searchPanel(f, [](AppModel& model) {
        model.showFolderSearch(Lens::largest(), std::nullopt);
        finish(model);
        // Emptied only after the ranking has finished, since a search still at work could fill the
        // list again. With the phase set back to running, this is the moment before the first
        // result.
        model.folderSearch()->setMatches({});
        model.folderSearch()->setPhase(Phase::running);
    });
});

const bool group = addInBothAppearances("folder-search-group", panelSize, [](Fixtures& f) {
    return searchPanel(f, [&f](AppModel& model) {
        // Set before the group is opened, because the group's folders are found by the colours of
        // this map. It is made from the model's own tree, so the nodes agree, and takes its time
        // from the fixtures' clock instead of the real one.
        model.setColorMap(std::make_shared<const sablemere::ColorMap>(*model.tree(), sablemere::ColorMode::contentType,
                                                                      nullptr, nullptr, f.clock().now(), f.calendar(),
                                                                      nullptr));
        model.showFolderSearch(Lens::ofGroup(sablemere::ColorGroup::content(sablemere::ContentCategory::photos)),
                               std::nullopt);
        finish(model);
    });
});

const bool hovered = addInBothAppearances("folder-search-hovered-row", panelSize, [](Fixtures& f) {
    auto holder = searchPanel(f, [](AppModel& model) {
        model.searchFolders("r");
        finish(model);
    });
    // Done once the search has finished, as there is no row to hover before. The results view has
    // to be somewhere below the holder, or findChild() returns null.
    holder->findChild<FolderSearchResults*>()->hover(2);
    return holder;
});

}  // namespace

}  // namespace ferrowind::gallery
