/*
 * Feeds row updates and viewport sizes into a ScrollKeeper and scrolls the table to the row it
 * names. An update, a viewport resize or a showing of the table queues an attempt on the event
 * loop, which asks the keeper for a row and brings it into view.
 */
#include "Ferrowind/Results/Views/TableScrolling.hpp"

#include <QEvent>
#include <QResizeEvent>
#include <QTableView>

#include "SablemereCore/Platform/MainExecutor.hpp"

namespace ferrowind {

TableScrolling::TableScrolling(QTableView* table)
    : QObject(table), table_(table), tableObject_(table), viewport_(table->viewport()) {
    table->installEventFilter(this);
    table->viewport()->installEventFilter(this);
}

void TableScrolling::update(const ScrollKeeper::Update& next) {
    sablemere::assertMainThread("TableScrolling::update");
    keeper_.update(next);
    scheduleAttempt();
}

bool TableScrolling::eventFilter(QObject* watched, QEvent* event) {
    // Events also come while the table is destroyed, when it is no table any more: compare addresses only.
    if (viewport_ && watched == viewport_.data() && event->type() == QEvent::Resize) {
        const auto size = static_cast<QResizeEvent*>(event)->size();
        keeper_.resized(size.width(), size.height());
        scheduleAttempt();
    } else if (watched == tableObject_ && event->type() == QEvent::Show) {
        scheduleAttempt();
    }
    return QObject::eventFilter(watched, event);
}

void TableScrolling::scheduleAttempt() {
    // Qt drops the queued call if this object is destroyed first.
    QMetaObject::invokeMethod(this, &TableScrolling::attempt, Qt::QueuedConnection);
}

void TableScrolling::attempt() {
    if (!table_ || !table_->model()) return;
    const auto* model = table_->model();
    // The row count is read now, not when the attempt was queued. Without a row from the keeper
    // the table stays where it is.
    const auto row = keeper_.attempt(model->rowCount());
    if (!row) return;
    table_->scrollTo(model->index(*row, 0), QAbstractItemView::EnsureVisible);
}

}  // namespace ferrowind
