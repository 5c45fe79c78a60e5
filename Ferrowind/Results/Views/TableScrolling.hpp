#pragma once
#include <QObject>
#include <QPointer>

#include "Ferrowind/Results/ScrollKeeper.hpp"

class QTableView;
class QWidget;

namespace ferrowind {

/// Keeps the row that holds the selection of a table in view (see ScrollKeeper). Owned by the table it
/// watches; each update, resize and showing of the table queues one scroll attempt, so that the table has
/// applied its new rows by the time the attempt runs.
class TableScrolling : public QObject {
    Q_OBJECT
public:
    explicit TableScrolling(QTableView* table);

    void update(const ScrollKeeper::Update& next);
    const ScrollKeeper& keeper() const { return keeper_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleAttempt();
    void attempt();

    QPointer<QTableView> table_;
    const QObject* tableObject_ = nullptr;
    QPointer<QWidget> viewport_;
    ScrollKeeper keeper_;
};

}  // namespace ferrowind
