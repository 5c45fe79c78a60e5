#pragma once
#include <QLabel>

namespace ferrowind {

/// A one-line plain-text label that cuts its text with "…" (at the tail, the head or the middle) to the
/// width it is given.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    /// Whether the whole text is the label's tooltip while it is cut (off by default: a caller may have a
    /// tooltip of its own).
    void setFullTextTipWhenCut(bool on);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();

    Qt::TextElideMode mode_;
    QString full_;
    bool tipWhenCut_ = false;
};

}  // namespace ferrowind
