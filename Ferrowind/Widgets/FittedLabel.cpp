/*
 * Paints a line of text at the largest tried scale that fits, and cuts it when shrinking isn't
 * enough. Nothing is cached: each paint asks fit for the current width, then builds the font
 * through the same helper that fit measured with.
 */
#include "Ferrowind/Widgets/FittedLabel.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

#include <cmath>

#include <QPainter>

#include "Ferrowind/Widgets/ItemStyle.hpp"

namespace ferrowind {

namespace {

QFont scaled(const QFont& font, double scale) {
    QFont made = font;
    if (scale >= 1) return made;
    // Shrinking stops at the smallest readable size; what still doesn't fit is cut instead.
    if (font.pixelSize() > 0) {
        // A font already below the minimum keeps its own size, so scaling never enlarges it.
        const int floor = std::min(font.pixelSize(), Theme::minimumPixelSize());
        made.setPixelSize(std::max(floor, static_cast<int>(std::floor(font.pixelSize() * scale))));
    } else {
        made.setPointSizeF(std::max(std::min(font.pointSizeF(), Theme::minimumPointSize), font.pointSizeF() * scale));
    }
    return made;
}

}  // namespace

FittedLabel::FittedLabel(QWidget* parent, double minimumScale, Qt::TextElideMode elide)
    : QWidget(parent), minimumScale_(minimumScale), elide_(elide) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FittedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setToolTip(ItemStyle::plainToolTip(text));
    setAccessibleName(text);
    updateGeometry();
    update();
}

void FittedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void FittedLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

FittedLabel::Fit FittedLabel::fit(int width) const {
    const double natural = QFontMetricsF(font()).horizontalAdvance(text_);
    // The second test covers an empty text and keeps the division below from a zero.
    if (natural <= width || natural <= 0) return Fit{1, text_};
    const double needed = width / natural;
    if (needed >= minimumScale_) {
        // A pixel-sized font can only shrink by whole pixels: step down until the text fits.
        for (double scale = needed; scale >= minimumScale_ - 1e-9; scale -= 0.02) {
            if (QFontMetricsF(scaled(font(), scale)).horizontalAdvance(text_) <= width) return Fit{scale, text_};
        }
    }
    const QFont smallest = scaled(font(), minimumScale_);
    return Fit{minimumScale_, QFontMetrics(smallest).elidedText(text_, elide_, width)};
}

QSize FittedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text_) + 1, metrics.height());
}

// The height stays that of the unscaled font, so shrinking the text doesn't move its neighbours.
QSize FittedLabel::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

void FittedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Fit fitted = fit(width());
    painter.setFont(scaled(font(), fitted.scale));
    painter.setPen(color_.isValid() ? color_ : palette().color(QPalette::WindowText));
    painter.drawText(rect(), static_cast<int>(alignment_), fitted.text);
}

}  // namespace ferrowind
