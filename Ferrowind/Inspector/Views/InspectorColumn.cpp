#include "Ferrowind/Inspector/Views/InspectorColumn.hpp"

#include <algorithm>

#include <QEvent>

#include "Ferrowind/Inspector/Views/InspectorPanel.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Model/ScanRun.hpp"

namespace ferrowind {

InspectorColumn::InspectorColumn(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("inspectorColumn"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    for (auto signal : {&AppModel::sourceChanged, &AppModel::showsDiskListChanged, &AppModel::sessionChanged,
                        &AppModel::scanChanged, &AppModel::prefersCompactLayoutChanged}) {
        connect(&model_, signal, this, &InspectorColumn::follow);
    }
    for (auto signal : {&PanelLayout::statesChanged, &PanelLayout::priorityChanged, &PanelLayout::windowContentWidthChanged}) {
        connect(&model_.panels(), signal, this, &InspectorColumn::follow);
    }
    follow();
}

InspectorColumn::~InspectorColumn() {
    if (panel_) panel_->deleteLater();
}

bool InspectorColumn::showsPanel() const {
    // The compact layout has no side panels: the map takes the whole width.
    if (!model_.source() || model_.showsDiskList() || model_.isCompactLayout()) return false;
    return model_.resultState() != nullptr || model_.currentResultState().has_value();
}

int InspectorColumn::reservedWidth() const {
    if (!showsPanel()) return 0;
    const PanelLayout& panels = model_.panels();
    constexpr auto side = PanelLayout::Side::inspector;
    return panels.isVisible(side) && panels.fitsPinned(side) ? InspectorPanel::expandedWidth : InspectorPanel::foldedWidth;
}

bool InspectorColumn::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        // The panel lies over the content: a sibling of the column, not its child, so it is not clipped to it.
        if (!panel_) {
            panel_ = new InspectorPanel(model_, parentWidget());
            connect(panel_, &QObject::destroyed, this, [this] { panel_ = nullptr; });
            connect(panel_, &InspectorPanel::shownWidthChanged, this, &InspectorColumn::follow);
        } else {
            panel_->setParent(parentWidget());
        }
        follow();
    }
    return handled;
}

int InspectorColumn::shownWidth() const {
    const int reserved = reservedWidth();
    if (!panel_ || reserved == 0) return reserved;
    // The room grows and shrinks with the panel's animation instead of jumping to its end; a panel opened
    // over the content by hover only keeps the rail's room.
    const int room = reserved == InspectorPanel::expandedWidth ? panel_->shownWidth()
                                                               : std::min(width(), panel_->shownWidth());
    return std::clamp(room, static_cast<int>(InspectorPanel::foldedWidth), static_cast<int>(InspectorPanel::expandedWidth));
}

void InspectorColumn::follow() {
    setFixedWidth(shownWidth());
    if (!panel_) return;
    const bool shown = showsPanel();
    // Hidden explicitly, so that showing the content later does not show it.
    if (shown == panel_->isHidden()) panel_->setVisible(shown);
    if (shown) panel_->raise();
}

}  // namespace ferrowind
