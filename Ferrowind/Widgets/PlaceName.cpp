/*
 * Measures, cuts and draws a place's name with its application's name after it, and draws the
 * small bar of colour. Painting goes through one layout step that settles widths, texts and fonts,
 * so what is drawn agrees with what a caller reads from the layout. The width hint measures the
 * same single-line texts uncut, and a rect of that width shows both whole.
 */
#include "Ferrowind/Widgets/PlaceName.hpp"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>


namespace ferrowind {

namespace {

// Names from disk may hold line breaks and tabs; a row shows them on one line.
QString oneLine(QString text) {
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

PlaceName::Layout PlaceName::layout(const QFont& font, const QRect& rect) const {
    Layout made;
    made.nameFont = font;
    made.nameFont.setStrikeOut(isGone);
    made.appFont = font;
    made.appFont.setStrikeOut(false);
    const QFontMetrics metrics(font);
    const QString shownName = oneLine(name);
    const int nameNatural = metrics.horizontalAdvance(shownName);

    int appWidth = 0;
    QString shownApp;
    if (appName) {
        shownApp = oneLine(*appName);
        // The application's name comes first; the name keeps a few characters before it takes the rest.
        const int nameFloor = std::min(nameNatural, metrics.horizontalAdvance(QStringLiteral("MMMM…")));
        // In a rect 200 wide, with a name of 300, an application's name of 80 and a floor of 50,
        // the application gets its 80 and the name 200 - 6 - 80 = 114. In a rect 40 wide the upper
        // bound would be -16; max lifts it to 0, since clamp needs a bound not below its lower
        // one, and the application's name is left out.
        appWidth = std::clamp(metrics.horizontalAdvance(shownApp), 0, std::max(0, rect.width() - nameFloor - spacing));
    }
    const int nameRoom = std::max(0, rect.width() - (appWidth > 0 ? appWidth + spacing : 0));
    const int nameWidth = std::min(nameNatural, nameRoom);
    made.nameRect = QRect(rect.left(), rect.top(), nameWidth, rect.height());
    made.nameText = fitted(metrics, shownName, Qt::ElideMiddle, nameWidth);
    made.width = nameWidth;
    if (appWidth > 0) {
        // Placed after the width the name takes, not after its room, so a short name has its
        // application's name close behind it.
        made.appRect = QRect(rect.left() + nameWidth + spacing, rect.top(), appWidth, rect.height());
        made.appText = fitted(metrics, shownApp, Qt::ElideRight, appWidth);
        made.width += spacing + appWidth;
    }
    return made;
}

QColor PlaceName::nameColor(const QPalette& palette) { return palette.color(QPalette::Text); }

QColor PlaceName::appColor(const QPalette& palette) {
    QColor color = nameColor(palette);
    color.setAlphaF(0.6F);
    return color;
}

int PlaceName::paint(QPainter& painter, const QRect& rect, const QPalette& palette) const {
    const Layout made = layout(painter.font(), rect);
    painter.save();
    painter.setFont(made.nameFont);
    painter.setPen(nameColor(palette));
    // One pixel more than the text needs: Qt would otherwise clip a text that fits exactly.
    painter.drawText(made.nameRect.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     made.nameText);
    if (!made.appRect.isEmpty()) {
        painter.setFont(made.appFont);
        painter.setPen(appColor(palette));
        painter.drawText(made.appRect.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         made.appText);
    }
    painter.restore();
    return made.width;
}

int PlaceName::widthHint(const QFontMetrics& metrics) const {
    int width = metrics.horizontalAdvance(oneLine(name));
    if (appName) width += spacing + metrics.horizontalAdvance(oneLine(*appName));
    return width;
}

void ContentSwatch::paint(QPainter& painter, const QRect& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // QRect::center is a whole pixel and the half moves to its middle: in a row 21 high from 0 the
    // centre is 10 and the bar runs from 3.5 to 17.5.
    const QRectF swatch(rect.left(), rect.center().y() - height / 2.0 + 0.5, width, height);
    painter.drawRoundedRect(swatch, 1.5, 1.5);
    painter.restore();
}

}  // namespace ferrowind
