#pragma once
#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;
class QHBoxLayout;

namespace ferrowind {

/// A tinted bar above a result: a symbol in the tint, content of at most three lines that takes the width
/// left, and at most one action, on the tint at a low opacity with a divider under it.
class NoticeBar : public QFrame {
    Q_OBJECT
public:
    static constexpr double tintOpacity = 0.12;

    /// `content` and `action` (may be null) become the bar's children.
    NoticeBar(const QString& symbol, const QColor& tint, QWidget* content, QWidget* action, QWidget* parent = nullptr);

    QColor tint() const { return tint_; }
    const QString& symbol() const { return symbol_; }
    /// Above 0: the bar is a rounded card of its own, clipped to that corner radius, without the divider.
    void setCornerRadius(double radius);
    double cornerRadius() const { return cornerRadius_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor tint_;
    double cornerRadius_ = 0;
};

}  // namespace ferrowind
