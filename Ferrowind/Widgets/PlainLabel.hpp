#pragma once
#include <QLabel>

namespace ferrowind {

/// A label that never reads its text as markup, since names from disk end up in it, in one of the theme's
/// text colours; a secondary or red label keeps its colour when the appearance changes.
class PlainLabel final : public QLabel {
    Q_OBJECT
public:
    enum class Tone { primary, secondary, red };

    PlainLabel(const QString& text, const QFont& font, Tone tone = Tone::primary, QWidget* parent = nullptr);
    PlainLabel(const QFont& font, Tone tone = Tone::primary, QWidget* parent = nullptr)
        : PlainLabel(QString(), font, tone, parent) {}

    /// A wrapped label is never laid out wider than its maximum width, so its height is asked for that
    /// width at most: a layout asks with its own, wider one, and would cut the lines.
    int heightForWidth(int width) const override;
    /// A wrapped label with a maximum width asks for that width, or less when its text needs less: Qt's own
    /// guess is often half of it, and a layout that aligns the label gives it just that.
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTone();

    Tone tone_;
    bool applying_ = false;
};

}  // namespace ferrowind
