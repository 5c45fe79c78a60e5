#include "Ferrowind/Widgets/DiskNumberBadgeView.hpp"

#include <QPainter>

#include "Ferrowind/Widgets/Theme.hpp"
#include "Ferrowind/Widgets/DiskNumberBadge.hpp"

namespace ferrowind {

DiskNumberBadgeView::DiskNumberBadgeView(int number, int size, QWidget* parent)
    : QWidget(parent), number_(number), size_(size) {
    // One pixel more than the badge, so that its antialiased ring is not cut at the edges.
    setFixedSize(size + 1, size + 1);
    setAccessibleName(DiskNumberBadge::accessibleName(number));
}

void DiskNumberBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DiskNumberBadge::paint(painter, QRectF(rect()).center(), size_, number_, Theme::of(this).secondary());
}

}  // namespace ferrowind
