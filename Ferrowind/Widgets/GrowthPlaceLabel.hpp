#pragma once
#include <QWidget>

#include "Ferrowind/MenuBar/PanelDiskContent.hpp"

class QLabel;

namespace ferrowind {

class ChangeLabelView;
class ElidedLabel;

/// One place that grew, in the tray panel and the inspector: a folder symbol, its short name over its
/// location, and its change.
class GrowthPlaceLabel final : public QWidget {
public:
    explicit GrowthPlaceLabel(const PanelDiskContent::Place& place, QWidget* parent = nullptr);
    GrowthPlaceLabel(const CompactPath& texts, const ChangeLabel& change, QWidget* parent = nullptr);

    void setPlace(const CompactPath& texts, const ChangeLabel& change);

    ElidedLabel& title() const { return *title_; }
    ElidedLabel& location() const { return *location_; }
    ChangeLabelView& change() const { return *change_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    QLabel* symbol_ = nullptr;
    ElidedLabel* title_ = nullptr;
    ElidedLabel* location_ = nullptr;
    ChangeLabelView* change_ = nullptr;
};

}  // namespace ferrowind
