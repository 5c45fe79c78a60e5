/*
 * Paints a fixed-size miniature of a window from the current theme and the stored button titles.
 * The constructor fixes the size and lets mouse events pass through. Each paint then works from
 * back to front: frame, placeholder bars, buttons from right to left. No layout is kept between
 * paints, so none depends on an earlier one.
 */
#include "Ferrowind/Sources/Views/WindowThumbnail.hpp"

#include <QPainter>
#include <QPainterPath>

#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {
namespace {

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

}  // namespace

WindowThumbnail::WindowThumbnail(QStringList buttons, QWidget* parent) : QWidget(parent), buttons_(std::move(buttons)) {
    setFixedSize(thumbnailWidth, thumbnailHeight);
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WindowThumbnail::paintEvent(QPaintEvent*) {
    const Theme theme = Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // A one-point outline drawn inside the frame.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(theme.primary(), 0.15), 1));
    painter.setBrush(theme.windowBackground());
    painter.drawRoundedRect(frame, 8, 8);

    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(theme.primary(), 0.12));
    // The bars are 4 high with gaps of 4, at y 8, 16 and 24.
    double y = 8;
    for (const double length : {80.0, 58.0, 68.0}) {
        painter.drawRoundedRect(QRectF(8, y, length, 4), 2, 2);
        y += 8;
    }

    QFont font = Theme::font(Theme::TextStyle::caption2, Theme::Weight::medium);
    font.setPixelSize(7);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // The last button ends at x 112, and all of them stand on y 56, which leaves 6 to the widget's
    // edges.
    double right = thumbnailWidth - 6;
    const double bottom = thumbnailHeight - 6;
    for (qsizetype i = buttons_.size() - 1; i >= 0; --i) {
        const QString& title = buttons_[i];
        const bool isDefault = i == buttons_.size() - 1;
        // A title 20 wide makes a button 30 wide, with 5 of padding on each side; the next button
        // to the left then ends at 112 - 34 = 78.
        const double buttonWidth = metrics.horizontalAdvance(title) + 10;
        const double buttonHeight = metrics.height() + 4;
        const QRectF button(right - buttonWidth, bottom - buttonHeight, buttonWidth, buttonHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDefault ? theme.accent() : withOpacity(theme.primary(), 0.08));
        painter.drawRoundedRect(button, 3, 3);
        painter.setPen(isDefault ? QColor(Qt::white) : theme.primary());
        painter.drawText(button, Qt::AlignCenter, title);
        right -= buttonWidth + 4;
    }
}

}  // namespace ferrowind
