/*
 * Lays out, draws, measures and explains the name column of one row, working from the values held
 * in the cell. layout() decides where the parts stand, and both paint() and toolTip() start from
 * its rectangles, so what is drawn and what the pointer hits agree as long as both get the same
 * rectangle, font metrics and cell state. An empty rectangle means the part is absent, and the
 * callers rely on that instead of testing the flags again. widthHint() adds up the same sizes
 * without calling layout().
 */
#include "Ferrowind/Results/Views/NameCell.hpp"

#include <algorithm>

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "Ferrowind/Results/StatusText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemIcon.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/MeasurementWarning.hpp"
#include "Ferrowind/Widgets/PlaceName.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::NodeFlags;
using sablemere::NodeKind;

namespace {

const QColor warningYellow(0xE0, 0xA8, 0x00);

// Measuring and painting both build the name here, so the width reserved in layout() belongs to
// the text that is drawn.
PlaceName placeName(const NameCell& cell) {
    return PlaceName{QString::fromStdString(sablemere::readableName(cell.row.name)),
                     cell.row.appName ? std::optional(QString::fromStdString(*cell.row.appName)) : std::nullopt,
                     cell.isGone};
}

QRect square(int x, int centerY, int side) { return QRect(x, centerY - side / 2, side, side); }

}  // namespace

std::string NameCell::statusWord() const {
    return statusShortText(row.flags, row.kind, row.issue, row.leadsToCoverage);
}

// A mount point wins over a scan still running: a row that is both gets the drive symbol.
NameCell::StatusSymbol NameCell::statusSymbol() const {
    if (row.kind == NodeKind::mountPoint) return StatusSymbol::externalDrive;
    if (row.flags.contains(NodeFlags::stillScanning)) return StatusSymbol::hourglass;
    return StatusSymbol::none;
}

std::string NameCell::warningExplanation() const {
    // The id must be a valid index into the tree before the explanation is looked up; a row whose
    // id lies outside it falls back to the status word.
    if (accessFix && accessFix->tree && row.id.rawValue >= 0 && row.id.rawValue < accessFix->tree->nodeCount()) {
        if (auto text = statusExplanation(row.id, *accessFix->tree, accessFix->home)) return *text;
    }
    return statusWord();
}

// Example: in a 200 by 24 cell at the origin, hovered, with a warning and no swatch, the icon
// starts at 3 and the name at 25. The reveal button takes 181 to 196, so the name may be at most
// 175 - 25 - 20 = 130 wide, and the warning then stands at 161.
NameCell::Layout NameCell::layout(const QRect& rect, const QFontMetrics& metrics) const {
    Layout l;
    l.background = rect;
    const QRect content = rect.adjusted(3, 1, -3, -1);
    const int cy = content.center().y();
    int x = content.left();
    if (swatch) {
        l.swatch = QRect(x, cy - 7, 4, 14);
        x += 4 + spacing;
    }
    l.icon = square(x, cy, iconSize);
    x += iconSize + spacing;

    // QRect::right() is the last pixel inside, so one is added to get the exclusive edge that the
    // widths are computed from.
    int right = content.right() + 1;
    if (isHovered && !isGone && canReveal) {
        l.reveal = square(right - iconSize, cy, iconSize);
        right = l.reveal.left() - spacing;
    }
    // An access fix counts as a status even when statusSymbol() is none; it fills the warning
    // rectangle, and the status rectangle then stays empty.
    const bool hasStatus = showsStatus && (accessFix || statusSymbol() != StatusSymbol::none);
    int trailing = 0;
    if (hasStatus) trailing += spacing + symbolSize;
    if (containsSelection) trailing += spacing + symbolSize;
    // The upper bound is raised to 0 because std::clamp needs it no lower than the lower one; in a
    // very narrow cell the difference is negative. A short name keeps its own width, so the marks
    // follow the text directly.
    const int nameWidth = std::clamp(placeName(*this).widthHint(metrics), 0, std::max(0, right - x - trailing));
    l.name = QRect(x, content.top(), nameWidth, content.height());
    x += nameWidth;
    if (hasStatus) {
        (accessFix ? l.warning : l.status) = square(x + spacing, cy, symbolSize);
        x += spacing + symbolSize;
    }
    if (containsSelection) l.selectionMark = square(x + spacing, cy, symbolSize);
    return l;
}

void NameCell::paint(QPainter& painter, const QRect& rect, const QPalette& palette, const QColor& accent) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied, not set, so that an opacity already on the painter still counts.
    if (isGone) painter.setOpacity(painter.opacity() * 0.45);
    const Layout l = layout(rect, QFontMetrics(painter.font()));
    if (isHovered) {
        QColor fill = accent;
        fill.setAlphaF(0.18);
        QPainterPath background;
        background.addRoundedRect(QRectF(l.background), 4, 4);
        painter.fillPath(background, fill);
    }
    if (swatch) ContentSwatch{*swatch}.paint(painter, l.swatch);
    itemIcon(row.kind, row.name).paint(&painter, l.icon);
    placeName(*this).paint(painter, l.name, palette);
    const QColor secondary = ItemStyle::secondaryColor(palette);
    if (!l.warning.isEmpty()) SymbolIcons::paint(painter, "exclamationmark.triangle", l.warning, warningYellow);
    if (!l.status.isEmpty()) {
        SymbolIcons::paint(painter,
                    statusSymbol() == StatusSymbol::externalDrive ? "externaldrive" : "hourglass",
                    l.status, secondary);
    }
    if (!l.selectionMark.isEmpty()) SymbolIcons::paint(painter, "smallcircle.filled.circle", l.selectionMark, accent);
    if (!l.reveal.isEmpty()) SymbolIcons::paint(painter, "magnifyingglass.circle.fill", l.reveal, secondary);
    painter.restore();
}

// Room for the reveal button is always counted, so a column sized by this need not cut the name on
// hover. A 100 wide name without marks gives 6 + 16 + 6 + 100 + 6 + 16 = 150.
int NameCell::widthHint(const QFontMetrics& metrics) const {
    int width = 6 + iconSize + spacing + placeName(*this).widthHint(metrics);
    if (swatch) width += 4 + spacing;
    if (showsStatus) width += spacing + symbolSize;
    if (containsSelection) width += spacing + symbolSize;
    return width + spacing + iconSize;
}

std::string NameCell::rowToolTip() const {
    if (isGone) return localized("%1 left this folder in Finder. Rescan to update the map.", {row.name});
    if (row.appName) return row.name + " \u00B7 " + *row.appName;
    return row.name;
}

std::string NameCell::toolTip(const QPoint& position, const QRect& rect, const QFontMetrics& metrics) const {
    // A default QRect contains no point, so parts not shown fall through to the row's tooltip.
    const Layout l = layout(rect, metrics);
    if (l.warning.contains(position)) return MeasurementWarning::toolTipText(warningExplanation());
    if (l.status.contains(position)) return statusWord();
    if (l.selectionMark.contains(position)) return localized("Contains the selected item");
    if (l.reveal.contains(position)) return localized("Show in Finder");
    return rowToolTip();
}

}  // namespace ferrowind
