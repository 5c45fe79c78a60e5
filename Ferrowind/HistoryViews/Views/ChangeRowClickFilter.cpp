#include "Ferrowind/HistoryViews/Views/ChangeRowClickFilter.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStyleHints>

#include "Ferrowind/HistoryViews/ChangeFocus.hpp"

namespace ferrowind {

void ChangeRowClickFilter::install(ChangeFocus* focus) {
    if (!focus || !qApp || focus->findChild<ChangeRowClickFilter*>(QString(), Qt::FindDirectChildrenOnly)) return;
    auto* filter = new ChangeRowClickFilter(focus);
    qApp->installEventFilter(filter);
}

ChangeRowClickFilter::ChangeRowClickFilter(ChangeFocus* focus) : QObject(focus), focus_(focus) {}

bool ChangeRowClickFilter::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends the second press of a double click as its own event type; it counts as click number two.
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool second = event->type() == QEvent::MouseButtonDblClick;
    if ((!press && !second) || !focus_) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    if (mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) return false;
    if (!focus_->showsChanges()) return false;
    const auto& selection = focus_->changeSelection();
    if (selection.size() != 1) return false;

    // Presses reach a table through its viewport; a press that a child passed up is seen there again.
    auto* viewport = qobject_cast<QWidget*>(watched);
    auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    if (!view || view->viewport() != viewport || !view->selectionModel()) return false;
    const QModelIndex index = view->indexAt(mouse->position().toPoint());
    if (!index.isValid()) return false;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.size() != 1 || rows.front().row() != index.row()) return false;

    const double delay = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    focus_->changeRowPressed(*selection.begin(), second ? 2 : 1, delay);
    return false;
}

}  // namespace ferrowind
