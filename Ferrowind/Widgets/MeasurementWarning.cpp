#include "Ferrowind/Widgets/MeasurementWarning.hpp"

#include <algorithm>

#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/AccessFixView.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

const QColor warningYellow(0xE0, 0xA8, 0x00);

}  // namespace

MeasurementWarning::MeasurementWarning(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setIcon(SymbolIcons::drawn("exclamationmark.triangle", warningYellow));
    setIconSize(QSize(12, 12));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
    connect(this, &QToolButton::clicked, this, &MeasurementWarning::showPopup);
}

void MeasurementWarning::setWarning(const std::string& explanation, std::optional<AccessFix> fix) {
    explanation_ = explanation;
    fix_ = std::move(fix);
    setToolTip(ItemStyle::plainToolTip(toolTipText(explanation)));
    setAccessibleName(QString::fromStdString(explanation));
}

std::string MeasurementWarning::toolTipText(const std::string& explanation) {
    return explanation + " " + localized("Click to see which setting lets Ferrowind read it.");
}

sablemere::InaccessibleSummary MeasurementWarning::popupSummary(const AccessFix& fix) {
    auto summary = sablemere::inaccessibleSummary(*fix.tree, fix.node, fix.home);
    std::erase_if(summary.groups, [](const auto& group) { return !sablemere::isOpenable(group.area); });
    return summary;
}

AccessFixView* MeasurementWarning::popUp(const std::string& explanation, const AccessFix& fix, const QRect& anchor,
                                         QWidget* parent) {
    sablemere::assertMainThread("MeasurementWarning::popUp");
    if (!fix.tree || fix.node.rawValue < 0 || fix.node.rawValue >= fix.tree->nodeCount()) return nullptr;
    auto* popup = new AccessFixView(explanation, popupSummary(fix), fix.rescan, parent);
    popup->popUp(anchor);
    return popup;
}

void MeasurementWarning::showPopup() {
    if (!fix_) return;
    if (popup_) popup_->close();
    popup_ = popUp(explanation_, *fix_, QRect(mapToGlobal(QPoint(0, 0)), size()), this);
}

}  // namespace ferrowind
