#pragma once
#include <QFrame>

class QVBoxLayout;

namespace ferrowind {

/// One section of a settings form: its rows on a rounded plate a shade off the window's background.
class FormGroup final : public QFrame {
public:
    static constexpr int padding = 10;
    static constexpr int cornerRadius = 6;

    explicit FormGroup(QWidget* parent = nullptr);

    /// Where the section's rows go.
    QVBoxLayout* rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace ferrowind
