/*
 * Breaks items into lines with one pure function, rows, that serves the size hint, the height for
 * a width and the final placing alike. Since all of them start from itemSizes, the height promised
 * for a width matches the lines that setGeometry lays out in it.
 */
#include "Ferrowind/Widgets/FlowLayout.hpp"

#include <algorithm>
#include <cmath>

#include <QWidget>

namespace ferrowind {

FlowLayout::FlowLayout(double spacing, double lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// A layout owns its items, so whatever wasn't taken out is deleted here.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

std::vector<FlowLayout::Row> FlowLayout::rows(const std::vector<QSizeF>& sizes, double maxWidth, double spacing) {
    std::vector<Row> lines;
    Row line;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const QSizeF size = sizes[i];
        if (line.indices.empty()) {
            line.width = size.width();
        } else if (maxWidth >= 0 && line.width + spacing + size.width() > maxWidth) {
            lines.push_back(std::move(line));
            line = Row{};
            line.width = size.width();
        } else {
            line.width += spacing + size.width();
        }
        line.height = std::max(line.height, size.height());
        line.indices.push_back(static_cast<int>(i));
    }
    if (!line.indices.empty()) lines.push_back(std::move(line));
    return lines;
}

double FlowLayout::height(const std::vector<Row>& rows, double lineSpacing) {
    // Without this the unsigned size minus one would wrap around to a huge number.
    if (rows.empty()) return 0;
    double total = lineSpacing * static_cast<double>(rows.size() - 1);
    for (const auto& row : rows) total += row.height;
    return total;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

std::vector<QSizeF> FlowLayout::itemSizes() const {
    std::vector<QSizeF> sizes;
    sizes.reserve(items_.size());
    // An empty item, such as a hidden widget, gets a zero size rather than being left out, because
    // the indices in the rows must also be valid for items_.
    for (const QLayoutItem* item : items_) sizes.emplace_back(item->isEmpty() ? QSize(0, 0) : item->sizeHint());
    return sizes;
}

int FlowLayout::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(height(rows(itemSizes(), width, spacing_), lineSpacing_)));
}

QSize FlowLayout::sizeHint() const {
    // With an unlimited width everything stands on one line, the width the layout would like best.
    const auto lines = rows(itemSizes(), -1, spacing_);
    double width = 0;
    for (const auto& line : lines) width = std::max(width, line.width);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height(lines, lineSpacing_)))};
}

// Zero leaves the parent free to become narrower, so that the lines wrap.
QSize FlowLayout::minimumSize() const { return {0, 0}; }

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const auto sizes = itemSizes();
    double top = rect.top();
    for (const auto& line : rows(sizes, rect.width(), spacing_)) {
        double x = rect.left();
        for (int index : line.indices) {
            const QSizeF size = sizes[static_cast<std::size_t>(index)];
            const double y = top + (line.height - size.height()) / 2;
            // Rounded only here: x and top stay fractional, so rounding errors don't add up along
            // a line.
            items_.at(index)->setGeometry(QRect(QPoint(static_cast<int>(std::round(x)), static_cast<int>(std::round(y))),
                                                size.toSize()));
            x += size.width() + spacing_;
        }
        top += line.height + lineSpacing_;
    }
}

}  // namespace ferrowind
