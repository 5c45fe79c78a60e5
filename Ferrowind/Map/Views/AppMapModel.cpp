/*
 * Answers the map views from the application model and merges the model's many change signals into
 * the single changed(). It holds no map data of its own: reads and requests go on to the model or
 * its navigator, so a view that reads again after the signal gets the current values. The running
 * scan and the session are replaced over time, so followScan() and followSession() connect to the
 * new object whenever the model reports a change of either.
 */
#include "Ferrowind/Map/Views/AppMapModel.hpp"

#include <QMenu>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/HistoryViews/ChangeFocus.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ResultSession.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Results/Views/ItemMenu.hpp"
#include "SablemereCore/Maps/ColorMode.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

AppMapModel::AppMapModel(AppModel& model, QObject* parent) : MapModel(parent), model_(model) {
    const auto forward = [this] { emit changed(); };
    // The braced list needs signals of one common member pointer type; one with other parameters
    // would not compile here and needs its own connect().
    for (auto signal : {&AppModel::sessionChanged, &AppModel::contentChanged, &AppModel::colorModeChanged,
                        &AppModel::colorMapChanged, &AppModel::detailHoverChanged, &AppModel::showsChangesChanged,
                        &AppModel::historyChangesChanged, &AppModel::changeFocusPathChanged, &AppModel::changeSelectionChanged,
                        &AppModel::folderSearchChanged, &AppModel::folderSearchFocusChanged,
                        &AppModel::prefersCompactLayoutChanged, &AppModel::sourceChanged,
                        &AppModel::showsDiskListChanged}) {
        connect(&model_, signal, this, forward);
    }
    // The new scan is connected before the views are told.
    connect(&model_, &AppModel::scanChanged, this, [this] {
        followScan();
        emit changed();
    });
    // The loop above already forwards sessionChanged, so this second connection only moves the
    // state connection to the new session and emits nothing itself.
    connect(&model_, &AppModel::sessionChanged, this, &AppMapModel::followSession);
    Navigator& navigator = model_.navigator();
    for (auto signal : {&Navigator::currentRootChanged, &Navigator::selectionChanged, &Navigator::rowsChanged}) {
        connect(&navigator, signal, this, forward);
    }
    connect(&model_.panels(), &PanelLayout::statesChanged, this, forward);
    // The signals report later changes only, so a scan or session that already exists at
    // construction has to be picked up here.
    followScan();
    followSession();
}

// The old connections are dropped first, so calling this twice for the same run does not make
// changed() fire twice per signal. Without a run both handles stay disconnected; disconnecting an
// empty or already dead handle does no harm.
void AppMapModel::followScan() {
    disconnect(scanPreview_);
    disconnect(scanProgress_);
    if (ScanRun* run = model_.scan()) {
        scanPreview_ = connect(run, &ScanRun::previewChanged, this, [this] { emit changed(); });
        // The still-growing marks of the preview follow the item count between previews.
        scanProgress_ = connect(run, &ScanRun::previewInaccessibleChanged, this, [this] { emit changed(); });
    }
}

void AppMapModel::followSession() {
    disconnect(sessionState_);
    if (ResultSession* session = model_.session()) {
        sessionState_ = connect(session, &ResultSession::stateChanged, this, [this] { emit changed(); });
    }
}

// The views share ownership, so a tree they still hold stays alive after the model has moved on to
// another.
std::shared_ptr<const sablemere::ScanTree> AppMapModel::tree() const { return model_.tree(); }

sablemere::NodeID AppMapModel::inspectedNode() const { return model_.inspectedNode(); }

std::optional<sablemere::VolumeCapacity> AppMapModel::volumeCapacity() const { return model_.volumeCapacity(); }

std::shared_ptr<const sablemere::SunburstLayout> AppMapModel::layout(const sablemere::SunburstGeometry& geometry,
                                                                     sablemere::NodeID root,
                                                                     std::optional<sablemere::VolumeCapacity> volume) {
    return model_.navigator().layout(geometry, root, volume);
}

std::optional<HoverTarget> AppMapModel::detailHover() const { return model_.detailHover(); }

void AppMapModel::setDetailHover(std::optional<HoverTarget> target) { model_.setDetailHover(std::move(target)); }

bool AppMapModel::pointerOnMap() const { return model_.pointerOnMap(); }

void AppMapModel::setPointerOnMap(bool on) { model_.setPointerOnMap(on); }

bool AppMapModel::isContentUncovered() const { return model_.isContentUncovered(); }

bool AppMapModel::isFolderSearchOpen() const { return model_.folderSearch() != nullptr; }

std::optional<sablemere::NodeID> AppMapModel::commandSelection() const { return model_.commandSelection(); }

sablemere::InaccessibleSummary AppMapModel::inaccessibleSummary() const { return model_.inaccessibleSummary(); }

MapPaint AppMapModel::mapPaint(const std::shared_ptr<const sablemere::ScanTree>& tree, bool isDark) const {
    return model_.mapPaint(tree, isDark);
}

std::optional<MapChanges> AppMapModel::mapChanges(const sablemere::SunburstLayout& layout) const {
    return model_.changeFocus().mapChanges(&layout);
}

bool AppMapModel::isUnlisted(sablemere::NodeID folder) const { return model_.isUnlisted(folder); }

bool AppMapModel::showsPreview() const { return model_.currentResultState().has_value(); }

sablemere::ColorMode AppMapModel::colorMode() const { return model_.colorMode(); }

void AppMapModel::setColorMode(sablemere::ColorMode mode) { model_.setColorMode(mode); }

bool AppMapModel::isAvailable(sablemere::ColorMode mode) const {
    // The local copy keeps the tree alive during the check, and a missing tree makes no mode
    // available.
    const auto shown = model_.tree();
    return shown && sablemere::isAvailable(mode, *shown);
}

std::int64_t AppMapModel::rowCount() const {
    return static_cast<std::int64_t>(model_.navigator().rows().size());
}

void AppMapModel::reportFirstFrame(std::int64_t rows, std::int64_t sectors) {
    // Without profiling the report is simply dropped, so callers need not ask first.
    if (const auto& profiling = model_.navigator().profiling()) profiling->reportFirstFrame(rows, sectors);
}

void AppMapModel::goUp() { model_.goUp(); }

void AppMapModel::openMapTarget(const sablemere::SunburstSector& sector) { model_.openMapTarget(sector.content); }

// Does nothing when no menu can be made for the node. The node is looked up in the tree shown at
// this moment, so an id kept from an earlier tree must not be passed.
void AppMapModel::showItemMenu(sablemere::NodeID node, QPoint globalPosition) {
    auto menu = ItemMenu::make(ItemMenu::modelOf(model_), model_.tree(), node);
    if (!menu) return;
    // popup() returns at once while the menu stays open, so the smart pointer has to let go of it,
    // or the menu would be destroyed at the end of this method. From here on WA_DeleteOnClose
    // frees it when it closes.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(globalPosition);
}

}  // namespace ferrowind
