/*
 * Draws a folder's sizes over time as a line with dots, scaled so that the smallest and the
 * largest size touch the bottom and the top of the plot. Setting new points only stores them and
 * asks for a repaint; range, labels and coordinates are worked out afresh on each paint, so there
 * is no cached scale to keep in step. The points must arrive in date order, because the first and
 * the last one set the time span.
 */
#include "Ferrowind/Sidebar/Views/FolderSizeChart.hpp"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {
namespace {

// Empty input gives {0, 0}, which the callers handle like a flat series; without the check, the
// end iterators would be dereferenced.
std::pair<std::int64_t, std::int64_t> range(const std::vector<FolderPoint>& points) {
    if (points.empty()) return {0, 0};
    const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                 [](const FolderPoint& a, const FolderPoint& b) { return a.size < b.size; });
    return {low->size, high->size};
}

std::string byteText(std::int64_t bytes) { return sablemere::ByteFormat::string(bytes, currentNumberLocale()); }

}  // namespace

FolderSizeChart::FolderSizeChart(QWidget* parent) : QWidget(parent) {
    setFixedHeight(70);
    setAccessibleName(QString::fromStdString(localized("Size at each scan of the period")));
}

void FolderSizeChart::setPoints(std::vector<FolderPoint> points) {
    points_ = std::move(points);
    update();
}

std::optional<FolderSizeChart::AxisLabels> FolderSizeChart::axisLabels(const std::vector<FolderPoint>& points) {
    const auto [lowest, highest] = range(points);
    if (lowest == highest) return std::nullopt;
    AxisLabels labels{byteText(lowest), byteText(highest)};
    // Different sizes can round to the same text. The difference shown instead is positive, since
    // equal sizes have returned above.
    if (labels.lowest == labels.highest) labels.highest = signedSizeText(highest - lowest);
    return labels;
}

void FolderSizeChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(this);
    const auto labels = axisLabels(points_);
    const QFont font = Theme::monospacedDigitFont(Theme::TextStyle::caption2);
    const QFontMetrics metrics(font);
    const int axisWidth =
        labels ? std::max(metrics.horizontalAdvance(QString::fromStdString(labels->lowest)),
                          metrics.horizontalAdvance(QString::fromStdString(labels->highest))) + 6
               : 0;
    // A 256 by 70 widget without labels gets a plot of 244 by 58; labels that take 50 pixels, gap
    // included, leave 194 in width.
    const QRectF plot(6, 6, width() - axisWidth - 12, height() - 12);
    auto [lowest, highest] = range(points_);
    double low = static_cast<double>(lowest), high = static_cast<double>(highest);
    // A flat series would make yOf divide by zero. Widened by one on both sides, a size of 500
    // gives (500 - 499) / 2 = 0.5, so the line runs at mid-height.
    if (lowest == highest) {
        low -= 1;
        high += 1;
    }
    const auto yOf = [&](double size) { return plot.bottom() - (size - low) / (high - low) * plot.height(); };
    if (labels) {
        painter.setFont(font);
        const auto mark = [&](double size, const std::string& text) {
            const double y = yOf(size);
            painter.setPen(QPen(theme.separator(), 1));
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            painter.setPen(theme.secondary());
            painter.drawText(QRectF(plot.right() + 6, y - metrics.height() / 2.0, axisWidth, metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text));
        };
        mark(static_cast<double>(lowest), labels->lowest);
        mark(static_cast<double>(highest), labels->highest);
    }
    // An empty vector has no front or back to read the dates from.
    if (points_.empty()) return;
    const double first = points_.front().date.secondsSinceReferenceDate;
    const double span = points_.back().date.secondsSinceReferenceDate - first;
    const auto xOf = [&](const FolderPoint& point) {
        // A single point, or points that share one date, have no span to divide by and sit in the
        // middle.
        if (span <= 0) return plot.center().x();
        return plot.left() + (point.date.secondsSinceReferenceDate - first) / span * plot.width();
    };
    QPainterPath line;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const QPointF at(xOf(points_[i]), yOf(static_cast<double>(points_[i].size)));
        if (i == 0) line.moveTo(at);
        else line.lineTo(at);
    }
    painter.setPen(QPen(theme.accent(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.accent());
    for (const auto& point : points_) {
        painter.drawEllipse(QPointF(xOf(point), yOf(static_cast<double>(point.size))), 2, 2);
    }
}

}  // namespace ferrowind
