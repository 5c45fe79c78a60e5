// The result window: the contents list and its empty states, the notices, the sheets and the whole view.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tests/Ferrowind/Sources/FakeMachine.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Results/ResultNoticeContent.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "Ferrowind/Results/Views/ChildrenTable.hpp"
#include "Ferrowind/Results/Views/ListHeader.hpp"
#include "Ferrowind/Results/Views/ListPane.hpp"
#include "Ferrowind/Sidebar/Views/ChangeBadgeWithCard.hpp"
#include "Ferrowind/Results/Views/HelpSheet.hpp"
#include "Ferrowind/Results/Views/IssuesSheet.hpp"
#include "Ferrowind/Results/Views/NoticeBar.hpp"
#include "Ferrowind/Results/Views/ResultNotices.hpp"
#include "Ferrowind/Results/Views/ResultView.hpp"
#include "Ferrowind/Results/Views/SmallObjectsSheet.hpp"
#include "Gallery/GalleryFixtures.hpp"
#include "Gallery/GalleryModel.hpp"
#include "Gallery/GalleryState.hpp"
#include "Gallery/BadgeCardOverlay.hpp"
#include "tests/SablemereCore/History/HistoryAnalysisFixtures.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/History/SnapshotComparison.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "Support/ItemFixtureTree.hpp"
#include "Support/UnreadSizesTree.hpp"

namespace ferrowind::gallery {

namespace {

using sablemere::NodeID;

// Searches one level only and compares the whole name. The empty result lets callers go down
// folder by folder and skip the rest when the fixture lacks one.
std::optional<NodeID> childNamed(const sablemere::ScanTree& tree, NodeID parent, std::string_view name) {
    for (const NodeID child : tree.children(parent)) {
        if (tree.name(child) == name) return child;
    }
    return std::nullopt;
}

// A children table over a model that belongs to the holder, in one of three states. With `folder`
// it opens that folder and selects nothing. With `deepSelection` it stays at the root, selects an
// item further down and hovers the videos. With neither it opens Downloads and selects the second
// row.
std::unique_ptr<QWidget> contents(Fixtures& fixtures, const char* folder, bool deepSelection) {
    auto holder = std::make_unique<QWidget>();
    auto tree = fixtures.tree();
    AppModel& model = modelShowing(fixtures, holder.get(), tree);
    if (folder) {
        if (const auto node = childNamed(*tree, NodeID::root, folder)) model.navigator().open(*node);
    }
    auto* table = new ChildrenTable(model, ResultActions::fromModel(model), nullptr, holder.get());
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
    if (deepSelection) {
        if (const auto pictures = childNamed(*tree, NodeID::root, "Pictures")) {
            if (const auto camera = childNamed(*tree, *pictures, "Camera")) {
                // The item lies in Pictures/Camera, two folders below the one on screen, so it has
                // no row of its own in the table. Camera must hold at least one item, as its first
                // child is taken directly.
                model.navigator().setSelection(*tree->children(*camera).begin());
            }
        }
        if (const auto videos = childNamed(*tree, NodeID::root, "Videos")) model.setDetailHover(HoverTarget::node(*videos));
    } else if (const auto downloads = childNamed(*tree, NodeID::root, "Downloads"); downloads && !folder) {
        // Opened after the table was made, so the table has to follow the navigator. The rows are
        // asked for only after the move, because they are those of the open folder, and Downloads
        // must have at least two.
        model.navigator().open(*downloads);
        model.navigator().setSelection(model.navigator().rows()[1].id);
    }
    return holder;
}

/// The list pane beside the map over `model`, opened at `folder`.
std::unique_ptr<QWidget> listPane(std::unique_ptr<QWidget> holder, AppModel& model, const char* folder) {
    // Opens the folder before the pane is made, so the pane starts there; a null or unknown name
    // leaves the root open. The model must belong to the holder or live longer, since the pane
    // keeps working with it after the return.
    if (folder) {
        if (const auto node = childNamed(*model.tree(), NodeID::root, folder)) model.navigator().open(*node);
    }
    auto* pane = new ListPane(model, ResultActions::fromModel(model), holder.get());
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane);
    return holder;
}

/// The home folder now compared with its snapshot of a month before.
HistoryChanges monthOfChanges(Fixtures& fixtures) {
    // The older tree and the date written on its snapshot are set independently, one month and 30
    // * 86400 seconds, and have to agree. The newer snapshot is made from the same tree that the
    // panes show, so its sizes match the rows.
    const auto before = sablemere::Snapshot::ofScan(*fixtures.treeMonthsAgo(1), nullptr, 0,
                                                    fixtures.clock().now().addingSeconds(-30 * 86400), std::nullopt,
                                                    fixtures.calendar());
    const auto now = sablemere::Snapshot::ofScan(*fixtures.tree(), nullptr, 0, fixtures.clock().now(), std::nullopt,
                                                 fixtures.calendar());
    return HistoryChanges{std::make_shared<const sablemere::SnapshotComparison>(before, now)};
}

// Brings a pane to its changes page in three steps: the history, the comparison with the month
// before, and the switch from contents to changes.
std::unique_ptr<QWidget> changesPane(Fixtures& fixtures, const char* folder) {
    auto holder = std::make_unique<QWidget>();
    AppModel& model = modelShowing(fixtures, holder.get(), fixtures.tree());
    model.setHistory(fixtures.history());
    model.setHistoryChanges(monthOfChanges(fixtures));
    model.setShowsChanges(true);
    // The reference to the model survives the move: only the ownership of the holder changes
    // hands, while the widget and its child model stay where they are.
    return listPane(std::move(holder), model, folder);
}

/// The scan on screen made while the clock read a year earlier than it did for the snapshots compared: the note
/// under the period names its date.
std::unique_ptr<QWidget> clockSetBackPane(Fixtures& fixtures) {
    auto holder = std::make_unique<QWidget>();
    AppModel& model = modelShowing(fixtures, holder.get(), fixtures.tree());
    // The scan on screen again, dated 365 days back, while the newer snapshot in monthOfChanges
    // carries today's date. The contents are equal, so the dates alone make the scan differ from
    // the snapshot compared.
    const auto shown = std::make_shared<const sablemere::Snapshot>(
        sablemere::Snapshot::ofScan(*fixtures.tree(), nullptr, 0, fixtures.clock().now().addingSeconds(-365 * 86400),
                                    std::nullopt, fixtures.calendar()));
    // Shows the result that is already on screen once more, to give it the snapshot with the old
    // date. It needs modelShowing to have set a result first.
    model.showResult(*model.resultState(), shown, nullptr);
    model.setHistory(fixtures.history());
    model.setHistoryChanges(monthOfChanges(fixtures));
    model.setShowsChanges(true);
    return listPane(std::move(holder), model, nullptr);
}

// Runs once at program start. Each builder that needs a model makes a new one under its own
// holder, so nothing set for one picture reaches another.
const bool registered = [] {
    addInBothAppearances("list-pane-changes-clock-set-back", QSize(420, 420),
                         [](Fixtures& fixtures) { return clockSetBackPane(fixtures); });
    addInBothAppearances("list-pane-contents", QSize(420, 420), [](Fixtures& fixtures) {
        auto holder = std::make_unique<QWidget>();
        AppModel& model = modelShowing(fixtures, holder.get(), fixtures.tree());
        return listPane(std::move(holder), model, "Downloads");
    });
    addInBothAppearances("list-pane-contents-lower-bounds", QSize(420, 300), [](Fixtures& fixtures) {
        auto holder = std::make_unique<QWidget>();
        // The fixture ends with the builder; the model keeps the tree itself, which is all the
        // pane needs.
        const sablemere::testing::ItemFixtureTree items("/home/ann");
        AppModel& model = modelShowing(fixtures, holder.get(), items.tree);
        return listPane(std::move(holder), model, nullptr);
    });
    // Every way a size goes unread: the marked sizes and their note, then a folder whose one item has no size,
    // which shows no mark and so no note.
    for (const auto& [name, folder] : {std::pair{"list-pane-contents-unread-sizes", ""},
                                       std::pair{"list-pane-contents-unknown-size", "nox"}}) {
        addInBothAppearances(name, QSize(420, 260), [folder = folder](Fixtures& fixtures) {
            auto holder = std::make_unique<QWidget>();
            const sablemere::testing::UnreadSizesTree unread;
            AppModel& model = modelShowing(fixtures, holder.get(), unread.tree);
            // listPane takes null as staying at the root, so a name without characters is turned
            // into null here, while "nox" goes through as it is.
            return listPane(std::move(holder), model, *folder ? folder : nullptr);
        });
    }
    addInBothAppearances("list-pane-changes", QSize(420, 420),
                         [](Fixtures& fixtures) { return changesPane(fixtures, nullptr); });
    addInBothAppearances("list-pane-changes-subfolder", QSize(420, 420),
                         [](Fixtures& fixtures) { return changesPane(fixtures, "Videos"); });
    addInBothAppearances("list-header-badge-card", QSize(420, 420), [](Fixtures& fixtures) {
        // changesPane returns a plain widget, so the pane and the model are looked up again among
        // its children. Both must be found before the pane is moved into the overlay; the objects
        // stay the same, so the pointers hold.
        auto pane = changesPane(fixtures, "Videos");
        auto* list = pane->findChild<ListPane*>();
        AppModel& model = *pane->findChild<AppModel*>();
        // The badge is handed over as a function, not as a pointer, so the overlay can ask the
        // header for it when it needs it.
        return std::make_unique<BadgeCardOverlay>(std::move(pane), model, [list] { return &list->header().badge(); });
    });
    addInBothAppearances("list-pane-not-compared", QSize(420, 300), [](Fixtures& fixtures) {
        using namespace sablemere::handmade;
        namespace analysis = sablemere::analysisfixture;
        // Marks a folder whose contents were not read and whose size is therefore only a lower
        // bound.
        constexpr auto unread = sablemere::NodeFlags::allocatedLowerBound | sablemere::NodeFlags::contentsUnread;
        auto holder = std::make_unique<QWidget>();
        std::vector<Row> rows{folder(-1, "test")};
        std::vector<analysis::Item> before{{"", 600}}, after{{"", 100, sablemere::NodeKind::directory,
                                                              sablemere::NodeFlags::allocatedLowerBound}};
        // The tree on screen and both snapshots are filled side by side and must name the same
        // folders. Each goes from 100 to 20, but the 20 is a lower bound of an unread folder, so
        // the 80 missing say nothing about whether it shrank.
        for (const std::string name : {"Photos", "Music & <b>Sounds", "a folder with a long name", "Mail", "Work"}) {
            rows.push_back(folder(0, name, 20));
            before.push_back({name, 100});
            after.push_back({name, 20, sablemere::NodeKind::directory, unread});
        }
        // Stands in the tree alone: neither snapshot has an item for this file.
        rows.push_back(file(0, "notes.txt", 10));
        AppModel& model = modelShowing(fixtures, holder.get(), makeTree(rows));
        model.setHistory(fixtures.history());
        // The two snapshots are an hour apart and name the same root path, so they describe one
        // folder at two times.
        analysis::Options earlier = analysis::at(fixtures.clock().now().addingSeconds(-3600));
        earlier.rootPath = "/test";
        analysis::Options later = analysis::at(fixtures.clock().now());
        later.rootPath = "/test";
        model.setHistoryChanges(HistoryChanges{std::make_shared<const sablemere::SnapshotComparison>(
            analysis::snapshot(before, earlier), analysis::snapshot(after, later))});
        model.setShowsChanges(true);
        return listPane(std::move(holder), model, nullptr);
    });
    addInBothAppearances("list-pane-no-comparison", QSize(420, 360), [](Fixtures& fixtures) {
        auto holder = std::make_unique<QWidget>();
        AppModel& model = modelShowing(fixtures, holder.get(), fixtures.tree());
        model.setHistory(fixtures.history());
        // A baseline 5400 seconds old, an hour and a half, but no comparison is ever set: the
        // changes page has a date to speak of and nothing to list.
        model.setHistoryBaselineDate(fixtures.clock().now().addingSeconds(-5400));
        model.setShowsChanges(true);
        return listPane(std::move(holder), model, nullptr);
    });
    // A disk scanned once, its daily snapshot off: the switch that turns it on and what a day and a year of
    // history cost, as the pane shows it in a window of a 1000-pixel screen, and on a short one.
    for (const auto& [name, height] : {std::pair{"list-pane-no-comparison-offer", 360},
                                       std::pair{"list-pane-no-comparison-offer-short", 230}}) {
        // The builder captures nothing: the height goes into the picture's size alone, so both
        // states are the same pane with more or less room.
        addAtEachDensity(name, QSize(420, height), [](Fixtures& fixtures) {
            auto holder = std::make_unique<QWidget>();
            AppModel& model = modelShowing(fixtures, holder.get(), fixtures.tree());
            // The scope, the described machine and the volume entry must all speak of one disk:
            // the same "/" in each, and the id GALLERY-DISK in both the machine and the entry.
            sablemere::ScanScope scope;
            scope.selectedURL = sablemere::FileURL::directory("/");
            scope.scanRoot = scope.selectedURL;
            scope.kind = sablemere::SourceKind::volume;
            scope.mount.mountPoint = "/";
            testing::FakeMachine machine;
            machine.mount("/", "ext4", 8, 2, "/dev/sda2");
            machine.disk(8, 2, "/dev/sda2", "GALLERY-DISK");
            model.setSource(ScanSource::make(testing::volumeEntry("/", "Computer", true, "GALLERY-DISK"), scope,
                                             sablemere::ScanCoverage::whole(), std::nullopt, std::set<std::string>{},
                                             std::vector<ScanSource::Access>{}, machine.environment()));
            model.setHistory(fixtures.diskHistory());
            model.setHistoryBaselineDate(fixtures.clock().now().addingSeconds(-5400));
            model.setShowsChanges(true);
            ResultActions actions = ResultActions::fromModel(model);
            // Replaces whatever fromModel put there, so it has to come after it. The first
            // function answers true for any text it is given, the second says that daily snapshots
            // are off, and the third drops the value, so using the switch in the picture changes
            // nothing.
            actions.dailySnapshots = ResultActions::DailySnapshots{[](const std::string&) { return true; },
                                                                   [] { return false; }, [](bool) {}};
            // Put together here because listPane makes its actions from the model alone and would
            // lose the ones set above.
            auto* pane = new ListPane(model, actions, holder.get());
            auto* layout = new QVBoxLayout(holder.get());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(pane);
            return holder;
        });
    }
    // A history whose baseline did not read: the page names the file instead of only waiting for a scan.
    addInBothAppearances("list-pane-no-comparison-unreadable", QSize(420, 360), [](Fixtures& fixtures) {
        auto holder = std::make_unique<QWidget>();
        AppModel& model = modelShowing(fixtures, holder.get(), fixtures.tree());
        model.setHistory(fixtures.history());
        // Neither a comparison nor a baseline date is set, unlike in list-pane-no-comparison; the
        // name of the file is all the page has to go by.
        model.setUnreadableSnapshots({"6F1C2A3B-0D4E-4F5A-8B6C-7D8E9F0A1B2C/1712345678.snap"});
        model.setShowsChanges(true);
        return listPane(std::move(holder), model, nullptr);
    });
    // A comparison with an older snapshot, while two others of the disk did not read.
    addInBothAppearances("list-pane-changes-unreadable", QSize(420, 420), [](Fixtures& fixtures) {
        auto pane = changesPane(fixtures, nullptr);
        AppModel& model = *pane->findChild<AppModel*>();
        // The pane already exists, so the names reach it through the model and not at
        // construction. The comparison set by changesPane stays in place beside them.
        model.setUnreadableSnapshots({"6F1C2A3B-0D4E-4F5A-8B6C-7D8E9F0A1B2C/1712345678.snap",
                                      "6F1C2A3B-0D4E-4F5A-8B6C-7D8E9F0A1B2C/current.snap.damaged"});
        return pane;
    });

    // The null folder does not mean the root here: contents() opens Downloads and selects its
    // second row when it gets neither a folder nor a deep selection.
    addInBothAppearances("children-table", QSize(460, 380),
                         [](Fixtures& fixtures) { return contents(fixtures, nullptr, false); });
    // The state that does stay at the root, with the selection two folders further down and the
    // videos hovered.
    addInBothAppearances("children-table-deep-selection", QSize(460, 380),
                         [](Fixtures& fixtures) { return contents(fixtures, nullptr, true); });
    addInBothAppearances("children-empty-unread", QSize(420, 300),
                         [](Fixtures& fixtures) { return contents(fixtures, "Private", false); });
    addInBothAppearances("children-empty-folder", QSize(420, 300), [](Fixtures& fixtures) {
        using namespace sablemere::handmade;
        auto holder = std::make_unique<QWidget>();
        // Rows name their parent by its index, with -1 for the root. "Empty" is the row after
        // "test", which makes it node 1, the one opened below.
        AppModel& model = modelShowing(fixtures, holder.get(), makeTree({folder(-1, "test"), folder(0, "Empty")}));
        model.navigator().open(NodeID{1});
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ChildrenTable(model, {}, nullptr, holder.get()));
        return holder;
    });
    addInBothAppearances("children-empty-scanning", QSize(420, 300), [](Fixtures& fixtures) {
        auto holder = std::make_unique<QWidget>();
        const sablemere::testing::ItemFixtureTree items("/home/ann");
        AppModel& model = modelShowing(fixtures, holder.get(), items.tree);
        // The id comes from the fixture and is valid only in its own tree, so the model must show
        // items.tree and no other.
        model.navigator().open(items.scanning);
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ChildrenTable(model, {}, nullptr, holder.get()));
        return holder;
    });
    addInBothAppearances("result-notices", QSize(460, 526), [](Fixtures& fixtures) {
        using Notice = ResultState::Notice;
        auto holder = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        // Makes a bar from any notice in the same way, so the bars differ only by what the content
        // says. The label takes the first line alone, so the content must have at least one.
        const auto addBar = [&](const ResultNoticeContent& content) {
            auto* text = new QLabel(QString::fromStdString(content.lines.front()));
            text->setWordWrap(true);
            // Paths can hold tags, as in "/home/ann/<b>Downloads</b> & more" below. As plain text
            // they are shown letter for letter; left to itself, QLabel would guess the format and
            // could draw them as bold.
            text->setTextFormat(Qt::PlainText);
            // Stays null for a notice that offers nothing to do, and the bar then gets no button.
            QWidget* action = nullptr;
            if (content.action != ResultNoticeContent::Action::none) {
                action = new QPushButton(QString::fromStdString(ResultNoticeContent::actionTitle(content.action)));
            }
            const Theme theme = Theme::of(holder.get());
            // Orange, blue and green have colours of their own in the theme; every other tint
            // falls through to the secondary colour.
            const QColor tint = content.tint == ResultNoticeContent::Tint::orange  ? theme.systemOrange()
                                : content.tint == ResultNoticeContent::Tint::blue  ? theme.systemBlue()
                                : content.tint == ResultNoticeContent::Tint::green ? theme.systemGreen()
                                                                                   : theme.secondary();
            layout->addWidget(new NoticeBar(QString::fromStdString(content.symbol), tint, text, action, holder.get()));
        };
        // One state serves all the bars made by stateNotice. Each result is dereferenced at once,
        // so every combination set below has to yield a notice.
        ResultNoticeContent::State state;
        state.now = fixtures.clock().now();
        state.finishedAt = state.now.addingSeconds(-26 * 3600);
        for (auto notice : {Notice::rescanFailed("The volume is not available"),
                            Notice::changedOnDisk("/home/ann/<b>Downloads</b> & more"), Notice::rescanning(),
                            Notice::sourceDisconnected()}) {
            state.notice = notice;
            addBar(*ResultNoticeContent::stateNotice(state));
        }
        // The notice is cleared before the flags are tried, and the first flag before the second,
        // so that each bar shows one condition alone and not the remains of the one before.
        state.notice.reset();
        state.homeFolderUnread = true;
        addBar(*ResultNoticeContent::stateNotice(state));
        state.homeFolderUnread = false;
        state.currentFolderPartlyRead = true;
        state.partialCoverageNames = {"Documents", "Pictures"};
        addBar(*ResultNoticeContent::stateNotice(state));
        // The removal notices depend on the list of removed items and not on the state above:
        // first a single item, then two.
        addBar(*ResultNoticeContent::removalNotice({{"/home/ann/a", 4000}}, false));
        addBar(*ResultNoticeContent::removalNotice({{"/home/ann/a", 4000}, {"/home/ann/b", 2'000'000}}, true));
        layout->addStretch();
        return holder;
    });
    addInBothAppearances("result-issues-sheet", QSize(860, 520), [](Fixtures& fixtures) {
        auto tree = fixtures.tree();
        auto holder = std::make_unique<QWidget>();
        AppModel& model = modelShowing(fixtures, holder.get(), tree);
        // Set before the sheet is made, so the sheet finds a selection when it is built.
        model.setIssueSelection(0);
        auto* sheet = new IssuesSheet(model, {}, tree, holder.get());
        // Makes the sheet an ordinary child that the layout can place; with a window type it would
        // open apart from the holder, and the picture would be blank.
        sheet->setWindowFlags(Qt::Widget);
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(sheet);
        return holder;
    });
    addInBothAppearances("result-small-objects-sheet", QSize(640, 480), [](Fixtures& fixtures) {
        auto tree = fixtures.tree();
        auto holder = std::make_unique<QWidget>();
        AppModel& model = modelShowing(fixtures, holder.get(), tree);
        // Goes down one folder at a time. Both results are dereferenced directly, so this state
        // needs the fixture to keep Documents and the "Mail archive" inside it.
        const auto documents = childNamed(*tree, NodeID::root, "Documents");
        const auto mail = childNamed(*tree, *documents, "Mail archive");
        auto* sheet = new SmallObjectsSheet(model, {}, SmallObjectsGroup{QUuid::createUuid(), *mail, 20, 600}, tree,
                                            "Home", holder.get());
        sheet->setWindowFlags(Qt::Widget);
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(sheet);
        return holder;
    });
    // One flag picks the name, the height and the text together: true gives the size help at 412
    // pixels, false the totals help at 270.
    for (const bool size : {true, false}) {
        addInBothAppearances(size ? "result-size-help" : "result-totals-help", QSize(420, size ? 412 : 270),
                             [size](Fixtures&) {
                                 auto sheet = size ? HelpSheet::sizeHelp() : HelpSheet::discrepancyHelp();
                                 sheet->setWindowFlags(Qt::Widget);
                                 // Hands the sheet from one owner to the next in a single
                                 // expression and gives the builder the return type of a plain
                                 // widget. The sheet has no parent, so this pointer is its only
                                 // owner.
                                 return std::unique_ptr<QWidget>(sheet.release());
                             });
    }
    for (const bool compact : {false, true}) {
        addInBothAppearances(compact ? "result-view-compact" : "result-view-full", QSize(compact ? 460 : 1000, 620),
                             [compact](Fixtures& fixtures) {
                                 using namespace sablemere::handmade;
                                 auto holder = std::make_unique<QWidget>();
                                 auto tree = fixtures.tree();
                                 AppModel& model = modelShowing(fixtures, holder.get(), tree, 2'345);
                                 // The flag that narrows the picture from 1000 to 460 pixels also
                                 // asks the model for the compact layout, before the view is
                                 // built, so width and layout always agree.
                                 model.setPrefersCompactLayout(compact);
                                 model.setMovedOut({{"/home/ann/core.dump", 300'000'000}});
                                 // A framed label takes the map's place: the view accepts any
                                 // widget there, and the picture is about what surrounds it.
                                 auto* map = new QLabel(QStringLiteral("map"));
                                 map->setAlignment(Qt::AlignCenter);
                                 map->setFrameShape(QFrame::StyledPanel);
                                 auto* list = new ChildrenTable(model, ResultActions::fromModel(model));
                                 auto* view = new ResultView(model, ResultActions::fromModel(model), map, list,
                                                             holder.get());
                                 if (const auto downloads = childNamed(*tree, NodeID::root, "Downloads")) {
                                     // Moves to the folder once the view stands, so the picture
                                     // also depends on the view following the navigator.
                                     model.navigator().open(*downloads);
                                 }
                                 auto* layout = new QVBoxLayout(holder.get());
                                 layout->setContentsMargins(0, 0, 0, 0);
                                 layout->addWidget(view);
                                 return holder;
                             });
    }
    // The scan's snapshot could not be saved: the result view says so above the result, until a save succeeds.
    addInBothAppearances("result-view-snapshot-not-kept", QSize(1000, 420), [](Fixtures& fixtures) {
        auto holder = std::make_unique<QWidget>();
        auto tree = fixtures.tree();
        AppModel& model = modelShowing(fixtures, holder.get(), tree, 2'345);
        // Written by hand; no save is attempted, and the path in the detail is only text. The date
        // is the fixtures' present, so it stays the same from run to run.
        SnapshotSaveFailure failure;
        failure.reason = SnapshotSaveFailure::Reason::noSpace;
        failure.detail = "writing /home/ann/.local/share/Ferrowind/History/ROOT/current.snap.new: No space left on device";
        failure.date = fixtures.clock().now();
        // Reaches the model before the view is made, so the view is built with the failure already
        // known.
        model.setSnapshotSaveFailure(failure);
        auto* map = new QLabel(QStringLiteral("map"));
        map->setAlignment(Qt::AlignCenter);
        map->setFrameShape(QFrame::StyledPanel);
        auto* list = new ChildrenTable(model, ResultActions::fromModel(model));
        auto* view = new ResultView(model, ResultActions::fromModel(model), map, list, holder.get());
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        return holder;
    });
    addInBothAppearances("result-view-hostile-title", QSize(1000, 300), [](Fixtures& fixtures) {
        using namespace sablemere::handmade;
        auto holder = std::make_unique<QWidget>();
        // The folder's name ends in "[*]", which Qt takes in a window title as the place of the
        // mark for unsaved changes and removes from what is shown. The file gets 1 as its parent,
        // the row of that folder.
        AppModel& model = modelShowing(
            fixtures, holder.get(),
            makeTree({folder(-1, "test"), folder(0, std::string(sablemere::testing::hostileName) + " [*]"),
                      file(1, "<i>inside</i>.txt", 4000)}));
        // Opens the folder with the difficult name, so that the view has to show it as the current
        // one.
        model.navigator().open(NodeID{1});
        auto* view = new ResultView(model, {}, new QLabel(QStringLiteral("map")),
                                    new ChildrenTable(model, {}), holder.get());
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        return holder;
    });
    // The value carries no meaning; the initialiser needs something to return.
    return true;
}();

}  // namespace

}  // namespace ferrowind::gallery
