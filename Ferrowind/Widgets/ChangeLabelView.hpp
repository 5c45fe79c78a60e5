#pragma once
#include <functional>

#include <QLabel>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"

namespace ferrowind {

/// A `ChangeLabel` as a line of text: the arrow red for growth and green for a loss, everything else in the
/// label's own colour. Reports the pointer entering and leaving it, for the views that focus the map on the
/// changed place meanwhile.
class ChangeLabelView final : public QLabel {
    Q_OBJECT
public:
    explicit ChangeLabelView(QWidget* parent = nullptr);

    void setChange(const ChangeLabel& label);
    const ChangeLabel& change() const { return label_; }
    /// The label's text without colours.
    QString plainText() const;
    /// Wrapped, as wide as its one line: a layout with room shows it whole, a narrower one breaks it after
    /// the word's separator.
    QSize sizeHint() const override;

    std::function<void(bool inside)> hovered;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void render();

    ChangeLabel label_;
    bool hasLabel_ = false;
};

}  // namespace ferrowind
