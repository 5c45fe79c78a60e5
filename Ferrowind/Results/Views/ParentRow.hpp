#pragma once
#include <functional>

#include <QAbstractButton>

namespace ferrowind {

/// The row above the list that leads up to the parent folder: an arrow, "..", and the parent's name cut in
/// the middle. The whole row answers a click.
class ParentRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit ParentRow(QWidget* parent = nullptr);

    /// The parent's name, shown as plain text.
    void setName(const QString& name);
    const QString& name() const { return name_; }
    void setGoUp(std::function<void()> goUp) { goUp_ = std::move(goUp); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString name_;
    std::function<void()> goUp_;
    bool hovered_ = false;
};

}  // namespace ferrowind
