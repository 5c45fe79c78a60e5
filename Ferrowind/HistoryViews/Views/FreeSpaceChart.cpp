/*
 * Draws one volume's used space over time from a FreeSpaceChartContent. New content, a palette
 * change or a font change goes through rebuild, which makes a whole new QChart with its series and
 * hidden axes, swaps it in for the old one and then calls placeItems. That second step sets the
 * plot area from the viewport's size and puts the axis texts, grid lines and jump labels there by
 * hand; a resize runs it alone. Those items are children of the current chart, so the list of them
 * has to be emptied before that chart is deleted. The stripes belong to no chart: drawForeground
 * paints them from a cached image.
 */
#include "Ferrowind/HistoryViews/Views/FreeSpaceChart.hpp"

#include <algorithm>
#include <cmath>

#include <QAreaSeries>
#include <QChart>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QScatterSeries>
#include <QValueAxis>

#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

namespace {

using Content = FreeSpaceChartContent;

constexpr double millisecondsPerSecond = 1000;
constexpr double dotGap = 2;
constexpr double stripeSpacing = 10;
constexpr double stripeWidth = 2;
constexpr double stripeCorner = 6;

// The x axis counts Unix milliseconds, so one day is 86400000 wide. Everything placed on the axis
// has to come through here to share that unit.
double xValue(sablemere::Date date) { return date.unixSeconds() * millisecondsPerSecond; }

// The framework's symbol sizes are areas; a circle of the same area has this diameter.
double diameter(double area) { return 2 * std::sqrt(area / M_PI); }

// Scales the colour's own alpha instead of replacing it: a colour at 0.5 asked for 0.26 comes out
// at 0.13.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha * color.alphaF()));
    return color;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The parent owns the series until a chart takes it over; a line that is only an area's edge stays
// with the parent.
QLineSeries* lineOf(const std::vector<Content::Sample>& samples, QObject* parent) {
    auto* series = new QLineSeries(parent);
    for (const auto& sample : samples) series->append(xValue(sample.date), sample.gigabytes);
    return series;
}

// Takes an area, while the marker size is a diameter: an area of 28.3 gives a dot about 6 wide. No
// pen is set, so no outline adds to that.
QScatterSeries* dots(const QColor& color, double area, QObject* parent) {
    auto* series = new QScatterSeries(parent);
    series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    series->setMarkerSize(diameter(area));
    series->setColor(color);
    series->setBorderColor(Qt::transparent);
    series->setPen(Qt::NoPen);
    return series;
}

// A change and its date in a small capsule on the chart's material; only the arrow is coloured.
class JumpLabelItem final : public QGraphicsItem {
public:
    // The runs and the size are settled once here, so the bounds never change during the item's
    // life and paint only has to repeat the same measurements.
    JumpLabelItem(const Content::JumpLabel& label, const Theme& theme, QGraphicsItem* parent)
        : QGraphicsItem(parent), theme_(theme), font_(Theme::font(Theme::TextStyle::caption2, Theme::Weight::semibold)) {
        const auto parts = label.change.unknownText();
        runs_ = {{qs(parts.lead), theme.primary()},
                 {qs(parts.arrow), label.change.arrowTint() == ChangeLabel::Tint::grew ? theme.systemRed()
                                                                                     : theme.systemGreen()},
                 {qs(parts.amount + label.dateSuffix), theme.primary()}};
        const QFontMetricsF metrics(font_);
        double width = 0;
        for (const auto& run : runs_) width += metrics.horizontalAdvance(run.text);
        // Leaves 4 at the left and right and 1 above and below; paint starts its text at that same
        // 4 and 1, so the numbers must change together.
        size_ = QSizeF(width + 8, metrics.height() + 2);
    }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size_); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme_.regularMaterial());
        const double radius = size_.height() / 2;
        painter->drawRoundedRect(boundingRect(), radius, radius);
        painter->setFont(font_);
        const QFontMetricsF metrics(font_);
        double left = 4;
        for (const auto& run : runs_) {
            if (run.text.isEmpty()) continue;
            painter->setPen(run.color);
            const double width = metrics.horizontalAdvance(run.text);
            // The extra 1 in width keeps a rounded-down measure from cutting the last glyph. The
            // next run still starts at the unpadded width, so the runs join without a gap.
            painter->drawText(QRectF(left, 1, width + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, run.text);
            left += width;
        }
    }

private:
    struct Run {
        QString text;
        QColor color;
    };
    // A copy, because the theme handed to the constructor is a local of placeItems and is gone by
    // the time the item is painted.
    Theme theme_;
    QFont font_;
    std::vector<Run> runs_;
    QSizeF size_;
};

}  // namespace

FreeSpaceChart::FreeSpaceChart(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    // Transparent on the card: no frame, no filled viewport, no scene background.
    setBackgroundBrush(Qt::NoBrush);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Puts a chart and its axes in place at once, so a resize before the first setContent has
    // something to work on.
    rebuild();
}

void FreeSpaceChart::setContent(FreeSpaceChartContent content) {
    // Equal content is skipped only once there are series; a chart without any is rebuilt even for
    // equal content.
    if (content == content_ && chart()->series().size() > 0) return;
    content_ = std::move(content);
    rebuild();
}

void FreeSpaceChart::rebuild() {
    const Theme theme = Theme::of(this);
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setAnimationOptions(QChart::NoAnimation);
    // The chart's opacity also covers its child items, so the texts and labels fade with it. The
    // stripes are no child and apply the same opacity themselves in drawForeground.
    chart->setOpacity(content_.opacity);

    xAxis_ = new QValueAxis(chart);
    yAxis_ = new QValueAxis(chart);
    double left = 0;
    double right = 1;
    if (!content_.samples.empty()) {
        left = xValue(content_.samples.front().date);
        // Takes the first and last samples as the ends, so the samples must be in date order. A
        // projection later than the last sample extends the axis to its date.
        right = std::max(xValue(content_.samples.back().date), content_.projection ? xValue(content_.projection->date) : left);
        // A single sample gives equal ends, which would leave the axis no width; it gets one day
        // instead, so a left of 1000000 makes a right of 87400000.
        if (!(right > left)) right = left + 86400 * millisecondsPerSecond;
    }
    xAxis_->setRange(left, right);
    yAxis_->setRange(content_.lower, content_.top);
    chart->addAxis(xAxis_, Qt::AlignBottom);
    chart->addAxis(yAxis_, Qt::AlignRight);
    // The axes only give the domains; their marks and texts are drawn as items so they stand where they should.
    xAxis_->setVisible(false);
    yAxis_->setVisible(false);

    const QColor color = content_.tint == Content::Tint::accent ? theme.accent() : theme.secondary();
    // A series must be in the chart before an axis can be attached to it. The order of the calls
    // below is also the drawing order: the area lies at the back, the last dot in front.
    const auto add = [&](QAbstractSeries* series) {
        chart->addSeries(series);
        series->attachAxis(xAxis_);
        series->attachAxis(yAxis_);
    };

    if (!content_.samples.empty()) {
        auto* upper = lineOf(content_.samples, chart);
        auto* lower = new QLineSeries(chart);
        // The lower edge repeats the samples' dates at the bottom of the y range, so the fill
        // reaches down to the foot of the plot.
        for (const auto& sample : content_.samples) lower->append(xValue(sample.date), content_.lower);
        // An area series does not own its two edge lines; they live as long as the chart that is
        // their parent.
        auto* area = new QAreaSeries(upper, lower);
        QLinearGradient gradient(0, 0, 0, 1);
        // In this mode 0 to 1 spans the filled shape's own box, so the fade runs from its highest
        // point to its foot at whatever size it is drawn.
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0, withAlpha(color, 0.26));
        gradient.setColorAt(1, withAlpha(color, 0.02));
        area->setBrush(gradient);
        area->setPen(Qt::NoPen);
        add(area);

        auto* used = lineOf(content_.samples, chart);
        QPen pen(color, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        used->setPen(pen);
        add(used);
    }
    if (!content_.paceSamples.empty()) {
        auto* pace = lineOf(content_.paceSamples, chart);
        QPen pen(theme.secondary(), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
        // Dashes are counted in pen widths; at width 1 that is 4 drawn and 3 left out.
        pen.setDashPattern({4, 3});
        pace->setPen(pen);
        add(pace);
    }
    if (content_.projection) {
        auto* projection = dots(theme.secondary(), Content::projectionSymbolSize, chart);
        projection->append(xValue(content_.projection->date), content_.projection->gigabytes);
        add(projection);
    }
    if (!content_.jumpDots.empty()) {
        auto* jumps = dots(color, Content::jumpSymbolSize, chart);
        for (const auto& dot : content_.jumpDots) jumps->append(xValue(dot.date), dot.gigabytes);
        add(jumps);
    }
    if (content_.lastDot) {
        auto* last = dots(color, Content::lastSymbolSize, chart);
        last->append(xValue(content_.lastDot->date), content_.lastDot->gigabytes);
        add(last);
    }

    // The view gives the previous chart back; its items go with it.
    decorations_.clear();
    QChart* previous = this->chart();
    setChart(chart);
    delete previous;
    setAccessibleName(qs(content_.accessibleName));
    setAccessibleDescription(qs(content_.accessibleValue));
    // Has to follow setChart, since it works on whatever chart the view holds.
    placeItems();
}

// Can run any number of times for one chart: it removes what it placed before and measures
// everything anew.
void FreeSpaceChart::placeItems() {
    QChart* chart = this->chart();
    if (!chart || !xAxis_) return;
    for (QGraphicsItem* item : decorations_) delete item;
    decorations_.clear();

    const Theme theme = Theme::of(this);
    const QFont axisFont = Theme::font(Theme::TextStyle::caption2);
    const QFontMetricsF metrics(axisFont);
    const QRectF bounds(QPointF(0, 0), QSizeF(viewport()->size()));
    chart->resize(bounds.size());

    // Room for the y texts at the right and the x texts below; half a dot of room at the other edges.
    const double yTextWidth = content_.showsYAxis ? std::max(metrics.horizontalAdvance(qs(content_.lowerText)),
                                                             metrics.horizontalAdvance(qs(content_.topText))) + 6
                                                  : 0;
    const double pad = diameter(Content::jumpSymbolSize) / 2;
    const double bottom = content_.xMarks.empty() ? pad : metrics.height() + 2;
    // The right edge keeps the larger of half a dot and the y text with its gap: a text 40 wide
    // takes 46, of which 6 is the gap used again where the text is placed.
    QRectF plot = bounds.adjusted(pad, pad, -std::max(pad, yTextWidth), -bottom);
    // Too small to draw in: the old items are already gone, and the next resize with enough room
    // brings them back.
    if (plot.width() < 1 || plot.height() < 1) return;
    // Must come before any call of position below, which maps values through this plot area.
    chart->setPlotArea(plot);

    // Values are mapped through a series and its axes. All series share the same two, so the first
    // will do; with none, every position is the plot's top left corner.
    QAbstractSeries* anchor = chart->series().isEmpty() ? nullptr : chart->series().front();
    const auto position = [&](double atX, double atY) {
        return anchor ? chart->mapToPosition(QPointF(atX, atY), anchor) : plot.topLeft();
    };
    const auto text = [&](const std::string& value, const QColor& color) {
        // As a child of the chart the item takes positions in the chart's coordinates and is
        // deleted along with it.
        auto* item = new QGraphicsSimpleTextItem(qs(value), chart);
        item->setFont(axisFont);
        item->setBrush(color);
        decorations_.push_back(item);
        return item;
    };

    if (content_.showsYAxis) {
        QColor grid = theme.primary();
        grid.setAlphaF(0.12f);
        for (const auto& [value, label] : {std::pair{content_.lower, content_.lowerText},
                                            std::pair{content_.top, content_.topText}}) {
            const double y = position(xAxis_->min(), value).y();
            auto* line = new QGraphicsLineItem(plot.left(), y, plot.right(), y, chart);
            line->setPen(QPen(grid, 1));
            decorations_.push_back(line);
            auto* item = text(label, theme.secondary());
            // Centres the text on its line but keeps it in the view: with a height of 96 and a
            // text 12 high, a line at 3 gives 0 rather than -3, and one at 94 gives 84 rather than
            // 88.
            const double top = std::clamp(y - metrics.height() / 2, 0.0, bounds.height() - metrics.height());
            item->setPos(plot.right() + 6, top);
        }
    }

    for (const auto& mark : content_.xMarks) {
        auto* item = text(mark.label, theme.secondary());
        const double width = metrics.horizontalAdvance(qs(mark.label));
        const double at = position(xValue(mark.date), content_.lower).x();
        // For a mark at 100 with a text 30 wide, the text starts at 85 when centred, at 100 when
        // leading and at 70 when trailing.
        double left = at - width / 2;
        if (mark.anchor == Content::Anchor::leading) left = at;
        if (mark.anchor == Content::Anchor::trailing) left = at - width;
        // The inner max keeps the upper limit from dropping below 0 when the text is wider than
        // the view, as std::clamp needs ordered limits.
        item->setPos(std::clamp(left, 0.0, std::max(0.0, bounds.width() - width)), plot.bottom() + 2);
    }

    for (const auto& dot : content_.jumpDots) {
        if (!dot.label) continue;
        auto* item = new JumpLabelItem(*dot.label, theme, chart);
        decorations_.push_back(item);
        const QPointF at = position(xValue(dot.date), dot.gigabytes);
        const QSizeF size = item->boundingRect().size();
        // The dot's radius plus a gap, so the capsule clears the dot. At y 50 with an offset of 5
        // and a capsule 14 high, its top is at 55 below the dot or at 31 above it.
        const double offset = diameter(Content::jumpSymbolSize) / 2 + dotGap;
        double left = dot.label->isLeading ? at.x() : at.x() - size.width();
        double top = dot.label->isBelow ? at.y() + offset : at.y() - offset - size.height();
        left = std::clamp(left, 0.0, std::max(0.0, bounds.width() - size.width()));
        // Stops at the plot's foot rather than the view's, which keeps the capsule off the x
        // texts.
        top = std::clamp(top, 0.0, std::max(0.0, plot.bottom() - size.height()));
        item->setPos(left, top);
    }
}

void FreeSpaceChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    placeItems();
}

void FreeSpaceChart::changeEvent(QEvent* event) {
    QChartView::changeEvent(event);
    // Colours and fonts are fixed in the series and items when they are made, so a repaint alone
    // would keep the old ones.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) rebuild();
}

void FreeSpaceChart::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    if (!content_.showsStripes) return;
    // The foreground is painted in scene coordinates, so the viewport's rectangle is mapped there
    // first.
    const QRectF area = mapToScene(viewport()->rect()).boundingRect();
    QColor ink = Theme::of(this).primary();
    // The ink's alpha is taken out here and put back as painter opacity below, so the cached image
    // holds opaque ink: an alpha of 0.85 gives 0.0595.
    const double inkAlpha = ink.alphaF() * 0.07;
    ink.setAlphaF(1);
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (area.size() * ratio).toSize();
    if (pixels.isEmpty()) return;
    // Size, pixel ratio and ink are all the image depends on; the content's opacity is applied
    // while copying and needs no new image.
    if (stripes_.size() != pixels || stripes_.devicePixelRatio() != ratio || stripesInk_ != ink) {
        // Opaque ink over a transparent image: each pixel is the ink at its coverage, which the faded copy
        // below turns into what stroking in faded ink would have made. An opaque fill stays on this thread.
        stripes_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so the drawing below is in logical units: at a ratio of 2,
        // an area of 300 by 96 fills 600 by 192 pixels.
        stripes_.setDevicePixelRatio(ratio);
        stripes_.fill(Qt::transparent);
        stripesInk_ = ink;
        QPainter image(&stripes_);
        image.setRenderHint(QPainter::Antialiasing);
        const QRectF local(QPointF(0, 0), area.size());
        QPainterPath clip;
        clip.addRoundedRect(local, stripeCorner, stripeCorner);
        image.setClipPath(clip);
        QPainterPath stripes;
        // Each stripe rises to the right by the full height, so the first must start one height
        // left of the edge to cover the top left corner: at height 96 it runs from -96 at the foot
        // to 0 at the top.
        for (double left = -local.height(); left < local.width(); left += stripeSpacing) {
            stripes.moveTo(left, local.bottom());
            stripes.lineTo(left + local.height(), local.top());
        }
        image.strokePath(stripes, QPen(ink, stripeWidth));
    }
    painter->save();
    painter->setOpacity(painter->opacity() * content_.opacity * inkAlpha);
    painter->drawImage(area.topLeft(), stripes_);
    painter->restore();
}

}  // namespace ferrowind
