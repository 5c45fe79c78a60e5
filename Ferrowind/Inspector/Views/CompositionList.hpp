#pragma once
#include <functional>
#include <vector>

#include <QWidget>

#include "Ferrowind/Inspector/InspectorContent.hpp"

class QGridLayout;
class QLabel;
class QPainter;
class QPushButton;

namespace ferrowind {

/// What a folder is made of: a bar of every part, a row for each of the first six (swatch, title that
/// opens the folder search for the part's group, size) and a line for the rest.
class CompositionList final : public QWidget {
    Q_OBJECT
public:
    explicit CompositionList(QWidget* parent = nullptr);

    /// Updates in place; rows are made or dropped only when their number changes.
    void setComposition(const InspectorContent::Composition& composition);
    /// What a title asks for: the folder search of its group.
    std::function<void(const sablemere::ColorGroup&)> findFolders;

    /// The widths of the bar's parts for a bar `width` wide: the share less the 1-point gap, never below 0.
    static std::vector<double> partWidths(const InspectorContent::Composition& composition, double width);

    /// Paints parts side by side (or top to bottom), each as long as its extent with 1 point between
    /// neighbours, clipped to a rounded rectangle of radius 3.
    static void paintBar(QPainter& painter, const QRectF& rect, const std::vector<PaintPart>& parts,
                         const std::vector<double>& extents, Qt::Orientation orientation);

    int rowCount() const { return static_cast<int>(rows_.size()); }
    QPushButton* titleButton(int row) const { return rows_.at(static_cast<std::size_t>(row)).title; }
    QLabel* moreLabel() const { return more_; }

private:
    class Bar;
    struct RowWidgets {
        QWidget* swatch = nullptr;
        QPushButton* title = nullptr;
        QLabel* size = nullptr;
    };

    InspectorContent::Composition composition_;
    Bar* bar_;
    QGridLayout* grid_;
    std::vector<RowWidgets> rows_;
    QLabel* more_;
};

}  // namespace ferrowind
