#pragma once
#include <vector>

#include <QLayout>

namespace ferrowind {

/// Sets its items side by side and wraps them onto further lines when the width runs out; each line starts
/// at the left edge and its items are centred vertically in it. Keeps nothing between passes.
class FlowLayout final : public QLayout {
public:
    /// One line of items.
    struct Row {
        std::vector<int> indices;
        double width = 0;
        double height = 0;
        friend bool operator==(const Row&, const Row&) = default;
    };

    FlowLayout(double spacing, double lineSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    /// The lines of items of the given sizes in `maxWidth` (negative: unlimited). An item that comes to an
    /// empty line starts it; one exactly filling the width stays; one wider than the width gets a line of
    /// its own.
    static std::vector<Row> rows(const std::vector<QSizeF>& sizes, double maxWidth, double spacing);
    /// The lines' heights and the spacing between them; 0 without lines.
    static double height(const std::vector<Row>& rows, double lineSpacing);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> itemSizes() const;

    double spacing_;
    double lineSpacing_;
    QList<QLayoutItem*> items_;
};

}  // namespace ferrowind
