#pragma once
#include <QWidget>

#include "Ferrowind/Inspector/InspectorRailContent.hpp"

class QLabel;
class QTimer;
class QStackedLayout;

namespace ferrowind {

class AppModel;
class FolderChangeBadge;
class FittedLabel;

/// The folded inspector, 64 points wide: the inspected item's icon, size, change and composition in the
/// map's colours, or the number and total of several selected items.
class InspectorRail final : public QWidget {
    Q_OBJECT
public:
    static constexpr int railWidth = 64;

    explicit InspectorRail(AppModel& model, QWidget* parent = nullptr);

    void refresh();
    const InspectorRailContent& content() const { return content_; }
    bool showsSeveralItems() const;

    QLabel* iconLabel() const { return icon_; }
    FittedLabel* sizeLabel() const { return size_; }
    FolderChangeBadge* badge() const { return badge_; }
    QWidget* bar() const;
    FittedLabel* countLabel() const { return count_; }
    FittedLabel* totalLabel() const { return total_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    class Bar;
    void scheduleRefresh();

    AppModel& model_;
    QTimer* refreshTimer_ = nullptr;
    InspectorRailContent content_;
    QStackedLayout* stack_;
    QWidget* single_;
    QWidget* several_;
    QLabel* icon_;
    FittedLabel* size_;
    FolderChangeBadge* badge_;
    Bar* bar_;
    QLabel* severalSymbol_;
    FittedLabel* count_;
    FittedLabel* total_;
};

}  // namespace ferrowind
