/*
 * Turns the bar's figures into the widgets of the legend row. New figures, a change of the model's
 * hover and a resize all lead to rebuild(), which reads the stored figures and chooses between a
 * message, a scale and group entries. For groups it hands over to chooseVariant(), which drops
 * entries from the end until the flow layout fits the fixed height. Texts and visibility have to
 * be set before that measurement, because the layout's height depends on them.
 */
#include "Ferrowind/Map/Views/ContentBarLegend.hpp"

#include <cmath>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Ferrowind/Map/Views/ContentBar.hpp"
#include "Ferrowind/Widgets/FlowLayout.hpp"
#include "Ferrowind/Widgets/HatchedRectangle.hpp"
#include "Ferrowind/Map/Views/SunburstRenderer.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Map/ColorTitles.hpp"
#include "Ferrowind/Map/HoverDetailLines.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/Theme.hpp"
#include "SablemereCore/Maps/NodeColor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString bytes(std::int64_t count) { return qs(sablemere::ByteFormat::string(count, currentNumberLocale())); }

// Natural logarithms of 1.1 and 4 for markerOffset(): ratios less than a factor of 1.1 away from 1
// count as even, and a factor of 4 either way reaches an end of the track.
constexpr double ln11 = 0.09531017980432493;
constexpr double ln4 = 1.3862943611198906;

}  // namespace

/// One legend entry: a swatch (a colour, the hatch or a dashed outline), a title and a size.
class ContentBarLegend::Entry final : public QWidget {
public:
    enum class Swatch { color, hatched, dashed };

    explicit Entry(QWidget* parent) : QWidget(parent) { setFont(Theme::font(Theme::TextStyle::caption)); }

    void set(Swatch swatch, QColor color, QString title, QString size) {
        swatch_ = swatch;
        color_ = std::move(color);
        title_ = std::move(title);
        size_ = std::move(size);
        updateGeometry();
        update();
    }
    void setOpacity(double opacity) {
        if (opacity == opacity_) return;
        opacity_ = opacity;
        update();
    }
    double opacity() const { return opacity_; }
    std::function<void(bool)> hovered;
    std::function<void()> clicked;

    // The sum must match the positions in paintEvent(): a 9-point swatch, a gap of 5, the title, a
    // gap of 5, the size in its digit font and 1 spare point. A title 60 wide and a size 40 wide
    // give 9 + 5 + 60 + 5 + 40 + 1 = 120.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const QFontMetrics digits(Theme::monospacedDigitFont(Theme::TextStyle::caption));
        return {9 + 5 + metrics.horizontalAdvance(title_) + 5 + digits.horizontalAdvance(size_) + 1, metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The two kinds of dimming multiply: a disabled entry outside the hovered group is painted
        // at 0.45 * 0.45, about 0.2, an enabled one at 0.45.
        painter.setOpacity(opacity_ * (isEnabled() ? 1.0 : 0.45));
        const Theme theme = Theme::of(this);
        const QRectF swatch(0.5, (height() - 9) / 2.0, 9, 9);
        QPainterPath rounded;
        rounded.addRoundedRect(swatch, 2, 2);
        if (swatch_ == Swatch::color) {
            painter.fillPath(rounded, color_);
        } else if (swatch_ == Swatch::hatched) {
            // The clip gives the hatch the swatch's rounded corners. It has to be undone before
            // the title and size are drawn, since they lie outside the swatch and would vanish.
            painter.save();
            painter.setClipPath(rounded);
            HatchedRectangle::paint(painter, swatch, theme.isDark(), theme.primary());
            painter.restore();
        } else {
            QColor ink = theme.primary();
            ink.setAlphaF(0.4);
            QPen pen(ink, 1);
            pen.setDashPattern({2, 1.5});
            painter.setPen(pen);
            painter.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        }
        const QFontMetrics metrics(font());
        const int titleWidth = metrics.horizontalAdvance(title_);
        painter.setPen(theme.primary());
        painter.drawText(QRect(14, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
        painter.setFont(Theme::monospacedDigitFont(Theme::TextStyle::caption));
        painter.setPen(theme.secondary());
        painter.drawText(QRect(14 + titleWidth + 5, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, size_);
    }
    void enterEvent(QEnterEvent*) override {
        if (hovered) hovered(true);
    }
    void leaveEvent(QEvent*) override {
        if (hovered) hovered(false);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release counts as a click while it is still inside the entry, so dragging off cancels
        // it. The unaccounted and available entries get no callback and ignore clicks.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled() && clicked) {
            clicked();
        }
    }

private:
    Swatch swatch_ = Swatch::color;
    QColor color_;
    QString title_;
    QString size_;
    double opacity_ = 1;
};

/// The measured legend's scale: a low label, a gradient strip with the marker, a high label.
class ContentBarLegend::Scale final : public QWidget {
public:
    explicit Scale(QWidget* parent) : QWidget(parent) { setFont(Theme::font(Theme::TextStyle::caption)); }

    void set(QString low, QString high, std::vector<QColor> stops, std::optional<double> marker) {
        low_ = std::move(low);
        high_ = std::move(high);
        stops_ = std::move(stops);
        marker_ = marker;
        updateGeometry();
        update();
    }
    // 90 is the strip's width, repeated in paintEvent(). The height is at least 13 because the
    // marker is that tall, 2 points more than the 9-point strip above and below.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(low_) + 5 + 90 + 5 + metrics.horizontalAdvance(high_) + 1,
                std::max(13, metrics.height())};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(this);
        const QFontMetrics metrics(font());
        const int lowWidth = metrics.horizontalAdvance(low_);
        painter.setPen(theme.secondary());
        painter.drawText(QRect(0, 0, lowWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, low_);
        const QRectF strip(lowWidth + 5, (height() - 9) / 2.0, 90, 9);
        QLinearGradient gradient(strip.topLeft(), strip.topRight());
        for (std::size_t i = 0; i < stops_.size(); ++i) {
            // The stops are spread evenly, so three land at 0, 0.5 and 1. A single stop is placed
            // at 0, which avoids dividing 0 by 0.
            gradient.setColorAt(stops_.size() == 1 ? 0 : static_cast<double>(i) / static_cast<double>(stops_.size() - 1),
                                stops_[i]);
        }
        QPainterPath rounded;
        rounded.addRoundedRect(strip, 2, 2);
        painter.fillPath(rounded, gradient);
        if (marker_) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(strip.left() + *marker_, (height() - 13) / 2.0, 2, 13), 1, 1);
            painter.fillPath(capsule, theme.primary());
        }
        painter.setPen(theme.secondary());
        painter.drawText(QRect(static_cast<int>(strip.right()) + 5, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                         high_);
    }

private:
    QString low_;
    QString high_;
    std::vector<QColor> stops_;
    std::optional<double> marker_;
};

// The children are created once and owned by their parent widgets. The flow layout receives them
// in reading order: detail, scale, group entries, summary, unaccounted, available.
ContentBarLegend::ContentBarLegend(AppModel& model, Actions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    setFixedHeight(regionHeight);
    setFont(Theme::font(Theme::TextStyle::caption));
    // The message is a child of the legend itself: flow_ is hidden while a message shows and would
    // hide it too.
    message_ = new PlainLabel(font(), PlainLabel::Tone::secondary, this);
    flow_ = new QWidget(this);
    layout_ = new FlowLayout(12, 4, flow_);
    detail_ = new PlainLabel(Theme::monospacedDigitFont(Theme::TextStyle::caption), PlainLabel::Tone::primary, flow_);
    layout_->addWidget(detail_);
    scale_ = new Scale(flow_);
    layout_->addWidget(scale_);
    for (int i = 0; i < maximumEntries; ++i) {
        auto* entry = new Entry(flow_);
        layout_->addWidget(entry);
        entries_.push_back(entry);
    }
    summary_ = new PlainLabel(Theme::monospacedDigitFont(Theme::TextStyle::caption), PlainLabel::Tone::secondary, flow_);
    layout_->addWidget(summary_);
    unaccounted_ = new Entry(flow_);
    available_ = new Entry(flow_);
    layout_->addWidget(unaccounted_);
    layout_->addWidget(available_);
    connect(&model_, &AppModel::detailHoverChanged, this, &ContentBarLegend::rebuild);
}

ContentBarLegend::~ContentBarLegend() = default;

void ContentBarLegend::setFigures(const ContentBarFigures& figures) {
    figures_ = figures;
    rebuild();
}

std::optional<double> ContentBarLegend::markerOffset(const sablemere::NodeColor& color) {
    const auto value = color.value();
    if (color.kind() == sablemere::NodeColor::Kind::share && value) {
        const double share = *value <= 0 ? 0 : (*value > 1 ? 1 : *value);
        return share * 89;
    }
    if (color.kind() == sablemere::NodeColor::Kind::ratio && value) {
        const double r = *value;
        // The order of the tests matters: zero, negative and non-finite ratios are caught before
        // their logarithm is taken. They fall back to the middle, as do near-even ones such as
        // 1.05.
        if (r <= 0 || !std::isfinite(r) || std::abs(std::log(r)) < ln11) return 0.5 * 89;
        const double v = std::clamp(std::log(r) / ln4, -1.0, 1.0);
        return (v + 1) / 2 * 89;
    }
    return std::nullopt;
}

QString ContentBarLegend::message() const { return message_->isHidden() ? QString() : message_->text(); }

QString ContentBarLegend::summary() const { return summary_->isHidden() ? QString() : summary_->text(); }

// The order settles which reason is named: a current result state wins over incomplete coverage,
// and the general wording is left for when neither applies.
QString ContentBarLegend::unaccountedLabel() const {
    if (figures_.unaccounted < 1) return {};
    if (model_.currentResultState()) return qs(localized("Not scanned yet"));
    const auto tree = model_.tree();
    if (tree && !tree->coverage().isComplete()) return qs(localized("No access"));
    return qs(localized("Not accounted for"));
}

bool ContentBarLegend::showsAvailable() const { return figures_.available >= 1; }

double ContentBarLegend::entryOpacity(int index) const {
    return index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[static_cast<std::size_t>(index)]->opacity() : 1;
}

bool ContentBarLegend::isEntryEnabled(int index) const {
    return index >= 0 && index < static_cast<int>(entries_.size()) && entries_[static_cast<std::size_t>(index)]->isEnabled();
}

// Derives the legend anew from figures_, the model and the current width. The marker is cleared
// first, so the early return and the group modes leave none behind.
void ContentBarLegend::rebuild() {
    using State = ContentBarFigures::LegendState;
    const auto mode = figures_.mode();
    const Theme theme = Theme::of(this);
    marker_.reset();
    QString text;
    if (figures_.legend == State::unavailable) {
        if (model_.currentResultState()) text = qs(title(mode) + localized(" shows once the scan finishes."));
    } else if (figures_.legend == State::waiting) {
        text = qs(mode == sablemere::ColorMode::contentType ? localized("Classifying content…")
                                                            : localized("Working out the colors…"));
    }
    const bool showsLegend = figures_.legend == State::ready;
    message_->setText(text);
    message_->setVisible(!showsLegend && !text.isEmpty());
    message_->setGeometry(0, 0, width(), message_->sizeHint().height());
    flow_->setVisible(showsLegend);
    if (!showsLegend) {
        shownEntries_ = 0;
        return;
    }

    const bool measured = mode == sablemere::ColorMode::caches || mode == sablemere::ColorMode::hiddenFromFinder ||
                          mode == sablemere::ColorMode::onDiskVsSize;
    const auto& hover = model_.detailHover();
    const auto* hoveredGroup = hover ? hover->as<HoverTarget::Category>() : nullptr;
    const bool canFind = actions_.canFindFolders && actions_.canFindFolders();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry* entry = entries_[i];
        // Entries without a part lose their callbacks, so one filled from earlier figures cannot
        // act on its old group. Their visibility is settled further down.
        if (measured || i >= figures_.parts.size()) {
            entry->hovered = nullptr;
            entry->clicked = nullptr;
            continue;
        }
        const PaintPart& part = figures_.parts[i];
        entry->set(Entry::Swatch::color, SunburstRenderer::qColor(part.color), qs(title(part.group)), bytes(part.bytes));
        entry->setOpacity(hoveredGroup && !(hoveredGroup->group == part.group) ? 0.45 : 1.0);
        entry->setEnabled(canFind);
        entry->setToolTip(ItemStyle::plainToolTip(localized("List the largest folders of %1", {title(part.group)})));
        // The callbacks outlive this call. The guarded pointer turns null if the model is
        // destroyed first, and the group is captured by value because figures_.parts is replaced
        // with the next figures.
        const QPointer<AppModel> model(&model_);
        entry->hovered = [model, group = part.group](bool entering) {
            if (model) ContentBar::hoverGroup(*model, group, entering);
        };
        entry->clicked = [list = actions_.listLargestFolders, group = part.group] {
            if (list) list(group);
        };
    }
    if (figures_.unaccounted >= 1) {
        unaccounted_->set(Entry::Swatch::hatched, {}, unaccountedLabel(), bytes(figures_.unaccounted));
    }
    available_->set(Entry::Swatch::dashed, {}, qs(localized("Available")), bytes(figures_.available));
    // These two share the flow with the group entries, so their visibility has to be settled
    // before chooseVariant() measures the height.
    unaccounted_->setVisible(figures_.unaccounted >= 1);
    available_->setVisible(figures_.available >= 1);

    if (measured) {
        for (Entry* entry : entries_) entry->hide();
        summary_->hide();
        const auto line = hoverDetailLines(figures_.node, figures_.paint, model_.now());
        detail_->setText(line ? qs(*line) : QString());
        detail_->setVisible(line.has_value());
        const bool ratio = mode == sablemere::ColorMode::onDiskVsSize;
        std::vector<QColor> stops;
        if (ratio) {
            // Six stops spread evenly put 0.9 and 1.1 at 0.4 and 0.6 of the strip, on either side
            // of the middle where markerOffset() places near-even ratios.
            for (double r : {0.25, 0.5, 0.9, 1.1, 2.0, 4.0}) {
                stops.push_back(SunburstRenderer::qColor(MapPaint::ratioColor(r, 0, theme.isDark())));
            }
        } else {
            const double hue = mode == sablemere::ColorMode::caches ? 0.08 : 0.76;
            for (double saturation : {0.04, 0.35, 0.66}) {
                stops.push_back(SunburstRenderer::qColor(HSBColor{hue, saturation, theme.isDark() ? 0.74 : 0.8, 1}));
            }
        }
        if (const auto color = measuredColor(figures_.node, figures_.paint)) marker_ = markerOffset(*color);
        scale_->set(ratio ? QStringLiteral("¼×") : QStringLiteral("0 %"), ratio ? QStringLiteral("4×") : QStringLiteral("100 %"),
                    std::move(stops), marker_);
        scale_->setToolTip(qs(ratio ? localized("Blue takes less on disk than its size: sparse or compressed. Orange "
                                                "takes more: many small files, each in whole blocks.")
                                    : localized("The share of each folder's bytes, from none to all.")));
        scale_->show();
        shownEntries_ = 0;
    } else {
        detail_->hide();
        scale_->hide();
        chooseVariant();
    }
    // flow_ is placed by hand because no layout holds it. Its own layout is run explicitly, since
    // showing and hiding entries changes the arrangement even when flow_ keeps its size.
    flow_->setGeometry(0, 0, width(), regionHeight);
    layout_->setGeometry(flow_->rect());
}

// Tries the largest number of entries first and takes the first arrangement that fits. Ten parts
// start at k = 7 with "3 more", then k = 6 with "4 more", down to k = 0, where the summary stands
// for all parts and is kept even if it is too tall. Three parts start at k = 3 without a summary.
void ContentBarLegend::chooseVariant() {
    const int parts = static_cast<int>(figures_.parts.size());
    const int most = std::min(parts, maximumEntries);
    const int width = std::max(1, this->width());
    for (int k = most; k >= 0; --k) {
        for (int i = 0; i < maximumEntries; ++i) entries_[static_cast<std::size_t>(i)]->setVisible(i < k);
        if (k < parts) {
            std::int64_t rest = 0;
            for (int i = k; i < parts; ++i) rest += figures_.parts[static_cast<std::size_t>(i)].bytes;
            summary_->setText(qs(localized("%1 more · %2", {groupedNumber(parts - k), bytes(rest).toStdString()})));
            summary_->show();
        } else {
            summary_->hide();
        }
        shownEntries_ = k;
        // Measured after the visibility and the summary text are set for this k; it relies on the
        // layout leaving hidden widgets out of its height.
        if (layout_->heightForWidth(width) <= regionHeight) return;
    }
}

// A new width can change how many entries fit, and the message and flow_ get their widths in
// rebuild().
void ContentBarLegend::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

}  // namespace ferrowind
