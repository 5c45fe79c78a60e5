#pragma once
#include <QWidget>

namespace ferrowind {

/// One line of plain text that fits its width: first its font shrinks, down to `minimumScale` of its
/// size, then the text is cut where `elide` says. The whole text stays in the tooltip and the accessible
/// name.
class FittedLabel final : public QWidget {
    Q_OBJECT
public:
    explicit FittedLabel(QWidget* parent = nullptr, double minimumScale = 1.0, Qt::TextElideMode elide = Qt::ElideRight);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setAlignment(Qt::Alignment alignment);
    void setColor(const QColor& color);

    /// What is drawn in `width`: the font's scale and the text, cut or whole.
    struct Fit {
        double scale = 1;
        QString text;
    };
    Fit fit(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    double minimumScale_;
    Qt::TextElideMode elide_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    QColor color_;
};

}  // namespace ferrowind
