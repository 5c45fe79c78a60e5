#pragma once
#include <vector>

#include <QChartView>
#include <QColor>
#include <QImage>

#include "Ferrowind/HistoryViews/FreeSpaceChartContent.hpp"

class QGraphicsItem;
class QValueAxis;

namespace ferrowind {

/// One volume's used space over time: the filled area and line of the daily used space, the dashed pace with its
/// projection, jump dots with capsule labels, the last point, and axis labels at the ends of the data. Draws a
/// `FreeSpaceChartContent` and nothing else; the pointer passes through it to the card below.
class FreeSpaceChart final : public QChartView {
    Q_OBJECT
public:
    explicit FreeSpaceChart(QWidget* parent = nullptr);

    void setContent(FreeSpaceChartContent content);
    const FreeSpaceChartContent& content() const { return content_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void rebuild();
    void placeItems();

    FreeSpaceChartContent content_;
    QValueAxis* xAxis_ = nullptr;
    QValueAxis* yAxis_ = nullptr;
    /// The axis texts, grid lines and jump labels, placed anew whenever the plot area changes.
    std::vector<QGraphicsItem*> decorations_;
    /// The stripes of the last size and colour, drawn opaque: put down faded, they cost a copy, where stroked
    /// faded each time they are spans that Qt hands to its thread pool and waits for.
    QImage stripes_;
    QColor stripesInk_;
};

}  // namespace ferrowind
