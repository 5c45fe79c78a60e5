#pragma once
#include <functional>
#include <string>

#include <QAbstractButton>
#include <QPointer>

namespace ferrowind {

class AppModel;

/// A clickable line of the tray panel: its label padded on a rounded rectangle that lights up while the
/// model's panel hover names the row, and that is the whole hit area. Unless the row is part of a larger
/// line that tracks the pointer itself, entering takes the hover and leaving gives it back.
class PanelRow final : public QAbstractButton {
public:
    enum class Hover { own, byContainer };

    PanelRow(AppModel& model, std::string id, QWidget* label, std::function<void()> action, Hover hover = Hover::own,
             QWidget* parent = nullptr);

    const std::string& id() const { return id_; }
    bool isHighlighted() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<AppModel> model_;
    std::string id_;
    Hover hover_;
};

}  // namespace ferrowind
