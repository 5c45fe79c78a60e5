#pragma once
#include <memory>
#include <optional>

#include <QPushButton>
#include <QWidget>

class QLabel;

namespace ferrowind {

/// The common frame of a sheet: a title, an optional message, the sheet's content, and a bottom row with
/// an optional accessory at the left and the buttons at the right.
class SheetLayout final : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 20;
    static constexpr int headerGap = 14;
    static constexpr int edgeToEdgeBottomGap = 4;
    static constexpr int headerSpacing = 4;
    static constexpr int rowSpacing = 8;
    static constexpr int minimumButtonGap = 12;

    /// The title is shown as given, not translated. Null parts are left out.
    SheetLayout(const QString& title, std::optional<QString> message, bool isEdgeToEdge,
                std::unique_ptr<QWidget> content, std::unique_ptr<QWidget> buttons,
                std::unique_ptr<QWidget> accessory = nullptr, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    /// Null without a message.
    QLabel* messageLabel() const { return message_; }
    QWidget* content() const { return content_; }
    QWidget* buttons() const { return buttons_; }
    QWidget* accessory() const { return accessory_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* buttons_ = nullptr;
    QWidget* accessory_ = nullptr;
};

/// The standard closing button of a sheet: "Done", the default button (Return presses it), closing the
/// dialog it lives in.
class DoneButton final : public QPushButton {
    Q_OBJECT
public:
    explicit DoneButton(QWidget* parent = nullptr);
};

}  // namespace ferrowind
