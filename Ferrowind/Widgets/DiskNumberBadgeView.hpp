#pragma once
#include <QWidget>

namespace ferrowind {

/// A disk's number badge as a widget of its own, for rows laid out with layouts.
class DiskNumberBadgeView final : public QWidget {
public:
    DiskNumberBadgeView(int number, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int number_;
    int size_;
};

}  // namespace ferrowind
