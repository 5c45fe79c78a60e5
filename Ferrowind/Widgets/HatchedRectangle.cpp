#include "Ferrowind/Widgets/HatchedRectangle.hpp"

#include <QPainter>
#include <QPainterPath>

#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

HatchedRectangle::HatchedRectangle(QWidget* parent) : QWidget(parent) {}

std::vector<double> HatchedRectangle::stripeStarts(double width, double height) {
    std::vector<double> starts;
    for (double x = -height; x < width; x += stripeStep) starts.push_back(x);
    return starts;
}

void HatchedRectangle::paint(QPainter& painter, const QRectF& rect, bool isDark, const QColor& ink) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double level = isDark ? 0.26 : 0.87;
    painter.fillRect(rect, QColor::fromRgbF(level, level, level));
    painter.setClipRect(rect, Qt::IntersectClip);
    QColor stripe = ink;
    stripe.setAlphaF(0.18);
    painter.setPen(QPen(stripe, 1));
    const double w = rect.width();
    const double h = rect.height();
    QPainterPath stripes;
    for (double x : stripeStarts(w, h)) {
        stripes.moveTo(rect.left() + x, rect.top() + h);
        stripes.lineTo(rect.left() + x + h, rect.top());
    }
    painter.drawPath(stripes);
    painter.restore();
}

void HatchedRectangle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Theme theme = Theme::of(this);
    paint(painter, rect(), theme.isDark(), theme.primary());
}

}  // namespace ferrowind
