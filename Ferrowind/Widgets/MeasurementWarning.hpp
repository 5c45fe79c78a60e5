#pragma once
#include <optional>
#include <string>

#include <QPointer>
#include <QToolButton>

#include "Ferrowind/Results/AccessFix.hpp"
#include "Ferrowind/Widgets/AccessFixView.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"

namespace ferrowind {



/// The small yellow warning beside an item that was not read fully. Its tooltip explains the item's
/// state; a click opens a popup with that explanation, the help for what lies below the item, and "Rescan".
class MeasurementWarning : public QToolButton {
    Q_OBJECT
public:
    explicit MeasurementWarning(QWidget* parent = nullptr);

    /// Set whenever the view that places the warning is redrawn; a click uses the latest values.
    void setWarning(const std::string& explanation, std::optional<AccessFix> fix);

    /// The tooltip's text (before escaping): the explanation and how to learn more.
    static std::string toolTipText(const std::string& explanation);
    /// What the popup helps with: the groups below the item that a setting could open.
    static sablemere::InaccessibleSummary popupSummary(const AccessFix& fix);

    /// Opens the popup of a warning drawn in a table cell, under `anchor` (global coordinates), owned by
    /// `parent`; none when the fix no longer names an item of its tree.
    static AccessFixView* popUp(const std::string& explanation, const AccessFix& fix, const QRect& anchor,
                                QWidget* parent);

    /// The popup of the last click while it is open.
    AccessFixView* popup() const { return popup_; }
    /// What a click does.
    void showPopup();

private:
    std::string explanation_;
    std::optional<AccessFix> fix_;
    QPointer<AccessFixView> popup_;
};

}  // namespace ferrowind
