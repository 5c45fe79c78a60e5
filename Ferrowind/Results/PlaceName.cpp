/*
 * Paints a name with an optional application name after it on one line, and a small rounded bar in
 * a given colour. Both the painting and the width hint run texts through the same line-break
 * replacement, so they measure the same characters. Each paint method saves the painter first and
 * restores it last, so font, pen and brush changes don't reach the caller.
 */
#include "Ferrowind/Results/PlaceName.hpp"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include "Ferrowind/Results/ItemStyle.hpp"

namespace ferrowind {

namespace {

// Names from disk may hold line breaks and tabs; a row shows them on one line.
QString oneLine(QString text) {
    // Characters are replaced one for one, so "\r\n" becomes two spaces; the copy taken by value
    // leaves the stored name as it was.
    for (auto& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
    }
    return text;
}

// Qt elides a text that fits exactly; only a text wider than its room is cut.
QString fitted(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode, int width) {
    return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, mode, width);
}

}  // namespace

int PlaceName::paint(QPainter& painter, const QRect& rect, const QPalette& palette) const {
    painter.save();
    QFont font = painter.font();
    font.setStrikeOut(isGone);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString shownName = oneLine(name);
    const int nameNatural = metrics.horizontalAdvance(shownName);

    int appWidth = 0;
    QString shownApp;
    if (appName) {
        shownApp = oneLine(*appName);
        // The name keeps a few characters before the application's name takes the rest.
        const int nameFloor = std::min(nameNatural, metrics.horizontalAdvance(QStringLiteral("MMMM…")));
        // With 200 of width, a floor of 50 and an application name of 180, the limit is 200 - 50 -
        // 6 = 144, and the name gets the remaining 50. The inner max keeps the upper bound from
        // going below 0, which clamp requires.
        appWidth = std::clamp(metrics.horizontalAdvance(shownApp), 0, std::max(0, rect.width() - nameFloor - spacing));
    }
    const int nameRoom = std::max(0, rect.width() - (appName ? appWidth + spacing : 0));
    const int nameWidth = std::min(nameNatural, nameRoom);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(QRect(rect.left(), rect.top(), nameWidth, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     fitted(metrics, shownName, Qt::ElideMiddle, nameWidth));
    int used = nameWidth;
    if (appName && appWidth > 0) {
        // The strike-out marks only the name itself.
        font.setStrikeOut(false);
        painter.setFont(font);
        painter.setPen(ItemStyle::secondaryColor(palette));
        const QRect appRect(rect.left() + nameWidth + spacing, rect.top(), appWidth, rect.height());
        painter.drawText(appRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fitted(metrics, shownApp, Qt::ElideRight, appWidth));
        used += spacing + appWidth;
    }
    painter.restore();
    return used;
}

int PlaceName::widthHint(const QFontMetrics& metrics) const {
    // This is the uncut width: a name of 80 and an application name of 50 give 136.
    int width = metrics.horizontalAdvance(oneLine(name));
    if (appName) width += spacing + metrics.horizontalAdvance(oneLine(*appName));
    return width;
}

void ContentSwatch::paint(QPainter& painter, const QRect& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // QRect::center() rounds down, hence the added half: in a row from 0 to a height of 25 the
    // centre is 12, and the bar runs from 5.5 to 19.5.
    const QRectF swatch(rect.left(), rect.center().y() - height / 2.0 + 0.5, width, height);
    painter.drawRoundedRect(swatch, 1.5, 1.5);
    painter.restore();
}

}  // namespace ferrowind
