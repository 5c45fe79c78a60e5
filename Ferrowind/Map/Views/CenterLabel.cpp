/*
 * Fits two or three lines of text to the widget's width and paints them as one centred block.
 * setContent stores the texts and asks for a repaint; paintEvent takes the cut and scaled texts
 * from fitted() and places them from the top down. Both measure with the same font helpers, so a
 * change to a font reaches the fitting and the drawing together. Nothing is kept between paints,
 * which is why a new width needs no extra handling.
 */
#include "Ferrowind/Map/Views/CenterLabel.hpp"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>

#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

namespace {

constexpr double lineSpacing = 2;
constexpr double chevronGap = 2;

QFont titleFont() { return Theme::font(Theme::TextStyle::caption, Theme::Weight::semibold); }
QFont sizeFont() { return Theme::monospacedDigitFont(Theme::TextStyle::title, Theme::Weight::semibold); }
QFont captionFont() { return Theme::font(Theme::TextStyle::caption2); }

// A font is sized in pixels or in points, and Qt reports -1 for the unit not in use, so the scale
// goes to the one that is set. Pixel sizes are whole: 13 at a scale of 0.6 gives 7.8, cut to 7.
// The floor of 1 keeps the size valid.
QFont scaled(QFont font, double scale) {
    if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * scale)));
    } else {
        font.setPointSizeF(font.pointSizeF() * scale);
    }
    return font;
}

}  // namespace

CenterLabel::CenterLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CenterLabel::setContent(Content content) {
    // Equal content returns early, so setting the same texts again costs no repaint.
    if (content == content_) return;
    content_ = std::move(content);
    update();
}

CenterLabel::Fitted CenterLabel::fitted() const {
    Fitted fit;
    const double width = std::max(0, this->width());
    fit.title = QFontMetricsF(titleFont()).elidedText(content_.title, Qt::ElideMiddle, width);
    // The size shrinks down to half before it is cut.
    const QFont full = sizeFont();
    const double natural = QFontMetricsF(full).horizontalAdvance(content_.size);
    // Text 200 wide in a width of 150 is scaled by 0.75. At 400 wide the quotient would be 0.375,
    // so the scale stops at 0.5 and the elision below cuts the rest.
    fit.sizeScale = natural > width && natural > 0 ? std::max(0.5, width / natural) : 1.0;
    fit.size = QFontMetricsF(scaled(full, fit.sizeScale)).elidedText(content_.size, Qt::ElideRight, width);
    fit.lineCount = 2;
    if (content_.caption) {
        fit.showsChevron = content_.canGoUp;
        const QFontMetricsF metrics(captionFont());
        // The chevron takes its share of the width before the caption is cut. The factor 0.8 and
        // the gap are used again in paintEvent, and the two places have to change together.
        const double chevron = fit.showsChevron ? metrics.height() * 0.8 + chevronGap : 0;
        fit.caption = metrics.elidedText(*content_.caption, Qt::ElideMiddle, std::max(0.0, width - chevron));
        fit.lineCount = 3;
    }
    return fit;
}

void CenterLabel::paintEvent(QPaintEvent*) {
    const Fitted fit = fitted();
    const Theme theme = Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QFont title = titleFont();
    const QFont size = scaled(sizeFont(), fit.sizeScale);
    const QFont caption = captionFont();
    const double h1 = QFontMetricsF(title).height(), h2 = QFontMetricsF(size).height(), h3 = QFontMetricsF(caption).height();
    const double total = h1 + lineSpacing + h2 + (fit.caption ? lineSpacing + h3 : 0);
    // Negative when the lines are taller than the widget; the block then runs over evenly at top
    // and bottom.
    double y = (height() - total) / 2;
    const double w = width();

    painter.setPen(theme.secondary());
    painter.setFont(title);
    painter.drawText(QRectF(0, y, w, h1), Qt::AlignHCenter | Qt::AlignVCenter, fit.title);
    y += h1 + lineSpacing;
    painter.setPen(theme.primary());
    painter.setFont(size);
    painter.drawText(QRectF(0, y, w, h2), Qt::AlignHCenter | Qt::AlignVCenter, fit.size);
    y += h2 + lineSpacing;
    if (!fit.caption) return;

    painter.setFont(caption);
    painter.setPen(theme.secondary());
    const QFontMetricsF metrics(caption);
    const double chevron = fit.showsChevron ? h3 * 0.8 : 0;
    const double textWidth = metrics.horizontalAdvance(*fit.caption);
    // Chevron, gap and text are centred as one row, so the text is drawn left-aligned from a
    // computed x and not centred by itself.
    const double rowWidth = chevron + (fit.showsChevron ? chevronGap : 0) + textWidth;
    double x = (w - rowWidth) / 2;
    if (fit.showsChevron) {
        SymbolIcons::icon("chevron.up").paint(&painter, QRectF(x, y + (h3 - chevron) / 2, chevron, chevron).toRect());
        x += chevron + chevronGap;
    }
    painter.drawText(QRectF(x, y, textWidth + 1, h3), Qt::AlignLeft | Qt::AlignVCenter, *fit.caption);
}

}  // namespace ferrowind
