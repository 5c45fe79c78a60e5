/*
 * Lays out and draws the folder cell of a search result from the values it carries, without asking
 * the model. layout() computes the rectangles from the cell's area and the two fonts; paint()
 * draws into them, and the delegate uses the same function to find the copy button under a click.
 * A change in layout() therefore moves both the picture and the click area.
 */
#include "Ferrowind/Search/Views/SearchResultCell.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include "Ferrowind/Widgets/ItemIcon.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

namespace {

constexpr int iconSize = 16;
constexpr int statusSize = 12;
constexpr int copySize = 20;

/// Names are cut only when wider than their room: Qt elides a text that fits exactly.
QString fitted(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

}  // namespace

// Works from both ends inward, and the name gets what is left. In a cell 300 wide and 46 high at
// (0, 0), the copy button spans x 278 to 297, the status starts at 264 and the name at 26 with a
// width of 234; the path runs below the status, 250 wide. QRect::right() is the last pixel inside,
// hence the + 1 terms.
SearchResultCell::Layout SearchResultCell::layout(const QRect& rect, const QFontMetrics& nameMetrics,
                                                  const QFontMetrics& pathMetrics) {
    Layout l;
    l.icon = QRect(rect.left() + 4, rect.top() + 6, iconSize, iconSize);
    l.copy = QRect(rect.right() - 1 - copySize, rect.center().y() - copySize / 2, copySize, copySize);
    const int nameLeft = l.icon.right() + 1 + 6;
    const int nameTop = rect.top() + 4;
    l.status = QRect(l.copy.left() - 2 - statusSize, nameTop + (nameMetrics.height() - statusSize) / 2, statusSize,
                     statusSize);
    // In a very narrow column the room would turn negative; it ends at zero instead.
    l.name = QRect(nameLeft, nameTop, std::max(0, l.status.left() - 4 - nameLeft), nameMetrics.height());
    l.path = QRect(nameLeft, l.name.bottom() + 1 + 2, std::max(0, l.copy.left() - 2 - nameLeft), pathMetrics.height());
    return l;
}

std::string SearchResultCell::toolTip() const { return status.empty() ? path : status + " \u00B7 " + path; }

void SearchResultCell::paint(QPainter& painter, const QRect& rect, const QPalette& palette) const {
    painter.save();
    // The name uses the font already set on the painter, so the caller has to set it first.
    const QFont nameFont = painter.font();
    QFont pathFont = Theme::font(Theme::TextStyle::subheadline);
    const QFontMetrics nameMetrics(nameFont), pathMetrics(pathFont);
    const Layout l = layout(rect, nameMetrics, pathMetrics);
    const QColor secondary = ItemStyle::secondaryColor(palette);

    itemIcon(kind, name).paint(&painter, l.icon);

    // The owner follows the name in the secondary colour; the pair is cut in the middle as one text.
    const QString nameText = QString::fromStdString(name);
    const QString owner = ownerText.empty() ? QString() : QStringLiteral("  ") + QString::fromStdString(ownerText);
    const QString line = fitted(nameText + owner, nameMetrics, l.name.width());
    // Finds where the colour changes. "Photos" with the owner "Viewer" gives 6, so the two spaces
    // and the owner are drawn in the secondary colour. When the cut reached into the name, the
    // line no longer starts with it and is drawn whole in the text colour.
    const int ownerStart = line.startsWith(nameText) ? static_cast<int>(nameText.size()) : static_cast<int>(line.size());
    const int baseline = l.name.top() + nameMetrics.ascent();
    painter.setFont(nameFont);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(QPoint(l.name.left(), baseline), line.left(ownerStart));
    if (ownerStart < line.size()) {
        painter.setPen(secondary);
        painter.drawText(QPoint(l.name.left() + nameMetrics.horizontalAdvance(line.left(ownerStart)), baseline),
                         line.mid(ownerStart));
    }

    painter.setFont(pathFont);
    painter.setPen(secondary);
    painter.drawText(QPoint(l.path.left(), l.path.top() + pathMetrics.ascent()),
                     fitted(QString::fromStdString(path), pathMetrics, l.path.width()));

    painter.setRenderHint(QPainter::Antialiasing);
    if (showsWarning) SymbolIcons::paint(painter, "exclamationmark.triangle", l.status, Theme(palette).systemYellow());
    // A copied cell shows its check mark even without the pointer on it. The symbol is inset by 2
    // on each side, 16 of 20 pixels, while the click area keeps its full size.
    if (isCopied || isCopyRevealed) {
        SymbolIcons::paint(painter, isCopied ? "checkmark" : "doc.on.doc", l.copy.adjusted(2, 2, -2, -2),
                    secondary);
    }
    painter.restore();
}

}  // namespace ferrowind
