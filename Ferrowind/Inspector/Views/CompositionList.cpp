/*
 * Shows a folder's composition as a painted bar above a grid of rows and a closing line.
 * setComposition keeps a copy of the data, fits the number of row widgets to it, refills them and
 * asks the bar to repaint. The bar and the title buttons hold no data of their own: they read the
 * stored copy when they paint or are clicked. The bar's geometry and painting are static
 * functions, which can therefore serve other bars and be checked without a widget.
 */
#include "Ferrowind/Inspector/Views/CompositionList.hpp"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "Ferrowind/Inspector/Views/InspectorLabels.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"

namespace ferrowind {

namespace {

constexpr int barHeight = 8;
constexpr int swatchSide = 9;

/// A 9-point rounded square of one colour.
class Swatch final : public QWidget {
public:
    explicit Swatch(QWidget* parent) : QWidget(parent) { setFixedSize(swatchSide, swatchSide); }
    void setColor(const QColor& color) {
        // An unchanged colour schedules no repaint, as the rows are refilled on every
        // setComposition.
        if (color == color_) return;
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QColor color_;
};

}  // namespace

// Reads the list's stored composition at paint time and works out the widths from its current
// width, so a resize needs no extra bookkeeping. It is a child of the list, which keeps the back
// pointer valid.
class CompositionList::Bar final : public QWidget {
public:
    explicit Bar(CompositionList* list) : QWidget(list), list_(list) {
        setFixedHeight(barHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintBar(painter, QRectF(rect()), list_->composition_.parts, partWidths(list_->composition_, width()),
                 Qt::Horizontal);
    }

private:
    CompositionList* list_;
};

CompositionList::CompositionList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    bar_ = new Bar(this);
    bar_->setAccessibleName(QString());
    layout->addWidget(bar_);
    grid_ = new QGridLayout();
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(4);
    // The title column takes the spare width, which pushes the sizes to the right edge.
    grid_->setColumnStretch(1, 1);
    layout->addLayout(grid_);
    more_ = InspectorLabels::make(this, Theme::TextStyle::caption, InspectorLabels::Tone::secondary);
    layout->addWidget(more_);
}

std::vector<double> CompositionList::partWidths(const InspectorContent::Composition& composition, double width) {
    std::vector<double> widths;
    widths.reserve(composition.parts.size());
    // Shares are taken of the composition's own total, not of the sum of the parts; at least 1
    // avoids a division by zero.
    const double total = static_cast<double>(std::max<std::int64_t>(composition.total, 1));
    for (const PaintPart& part : composition.parts) {
        // A bar 200 wide gives a part of 50 bytes out of 100 a width of 99, leaving 1 for the gap.
        // A share narrower than the gap would turn negative and is held at 0.
        widths.push_back(std::max(0.0, width * static_cast<double>(part.bytes) / total - 1));
    }
    return widths;
}

void CompositionList::paintBar(QPainter& painter, const QRectF& rect, const std::vector<PaintPart>& parts,
                               const std::vector<double>& extents, Qt::Orientation orientation) {
    // The painter is the caller's: its clip, pen, brush and render hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, 3, 3);
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    double offset = 0;
    // Stops at the shorter list, so parts and extents of different lengths are not read past their
    // end.
    for (std::size_t i = 0; i < parts.size() && i < extents.size(); ++i) {
        painter.setBrush(ItemStyle::color(parts[i].color));
        if (orientation == Qt::Horizontal) painter.drawRect(QRectF(rect.x() + offset, rect.y(), extents[i], rect.height()));
        else painter.drawRect(QRectF(rect.x(), rect.y() + offset, rect.width(), extents[i]));
        // Adds back the point that the extents leave out: after an extent of 99 the next part
        // starts at 100.
        offset += extents[i] + 1;
    }
    painter.restore();
}

void CompositionList::setComposition(const InspectorContent::Composition& composition) {
    // Stored before the rows change, since the click handlers and the bar read this copy.
    composition_ = composition;
    // Rows go from the back, so those that stay keep the index their click handler captured and
    // their line in the grid.
    while (rows_.size() > composition.rows.size()) {
        RowWidgets row = rows_.back();
        rows_.pop_back();
        // The title may be the button whose click led here: the row goes once its signal has returned.
        for (QWidget* widget : {row.swatch, static_cast<QWidget*>(row.title), static_cast<QWidget*>(row.size)}) {
            // Deletion waits for the event loop; hiding takes the widget off the screen at once.
            widget->hide();
            grid_->removeWidget(widget);
            widget->deleteLater();
        }
    }
    while (rows_.size() < composition.rows.size()) {
        const int index = static_cast<int>(rows_.size());
        RowWidgets row;
        row.swatch = new Swatch(this);
        row.title = new QPushButton(this);
        row.title->setFlat(true);
        row.title->setCursor(Qt::PointingHandCursor);
        row.title->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        // Link-coloured while it can open the search; a disabled title keeps the style's dimmed colour.
        QPalette palette = row.title->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::Link));
        }
        row.title->setPalette(palette);
        // Captures the index rather than the group: rows are reused for other folders, and a click
        // must open the group the row shows now. The range check covers a click that comes after
        // the composition has shrunk.
        connect(row.title, &QPushButton::clicked, this, [this, index] {
            if (findFolders && static_cast<std::size_t>(index) < composition_.rows.size()) {
                findFolders(composition_.rows[static_cast<std::size_t>(index)].part.group);
            }
        });
        row.size = InspectorLabels::make(this, Theme::TextStyle::callout, InspectorLabels::Tone::secondary);
        row.size->setFont(Theme::monospacedDigitFont(Theme::TextStyle::callout));
        row.size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid_->addWidget(row.swatch, index, 0, Qt::AlignVCenter);
        grid_->addWidget(row.title, index, 1, Qt::AlignLeft | Qt::AlignVCenter);
        grid_->addWidget(row.size, index, 2);
        rows_.push_back(row);
    }
    // Both lists have the same length from here on, so one index serves the widgets and the
    // values.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& value = composition.rows[i];
        static_cast<Swatch*>(rows_[i].swatch)->setColor(ItemStyle::color(value.part.color));
        const QString title = ItemStyle::literalTitle(QString::fromStdString(value.title));
        if (rows_[i].title->text() != title) rows_[i].title->setText(title);
        rows_[i].title->setEnabled(value.isEnabled);
        InspectorLabels::setToolTip(rows_[i].title, value.help);
        InspectorLabels::setText(rows_[i].size, value.size);
    }
    more_->setVisible(composition.more.has_value());
    InspectorLabels::setText(more_, composition.more.value_or(std::string()));
    // The bar has no setter; it picks up the stored composition at its next paint.
    bar_->update();
}

}  // namespace ferrowind
