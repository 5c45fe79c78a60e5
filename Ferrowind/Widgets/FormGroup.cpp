#include "Ferrowind/Widgets/FormGroup.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

FormGroup::FormGroup(QWidget* parent) : QFrame(parent) {
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(padding, padding, padding, padding);
    rows_->setSpacing(8);
}

void FormGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(this);
    painter.setPen(QPen(theme.separator(), 1));
    // In dark, the control colour is the one check boxes are filled with; the plate stays lighter than both.
    painter.setBrush(theme.isDark() ? theme.windowBackground().lighter(130) : theme.controlBackground());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

}  // namespace ferrowind
