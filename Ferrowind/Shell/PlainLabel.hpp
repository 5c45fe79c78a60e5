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

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTone();

    Tone tone_;
    bool applying_ = false;
};

}  // namespace ferrowind
