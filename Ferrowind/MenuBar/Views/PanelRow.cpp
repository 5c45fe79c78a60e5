#include "Ferrowind/MenuBar/Views/PanelRow.hpp"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/MenuBar/MenuPanelHover.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

PanelRow::PanelRow(AppModel& model, std::string id, QWidget* label, std::function<void()> action, Hover hover,
                   QWidget* parent)
    : QAbstractButton(parent), model_(&model), id_(std::move(id)), hover_(hover) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::TabFocus);
    // A plain button without chrome: its label reads as window text. A button's children take the button
    // roles otherwise, so a label tinted secondary or red on the window-text role would draw in the
    // button-text colour, which is the primary one.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 5, 8, 5);
    box->setSpacing(0);
    label->setParent(this);
    // The label only shows: clicks anywhere on the rectangle are the row's.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(label);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    connect(&model, &AppModel::menuPanelHoverChanged, this, qOverload<>(&QWidget::update));
}

bool PanelRow::isHighlighted() const { return model_ && model_->menuPanelHover() == id_; }

QSize PanelRow::sizeHint() const { return layout()->sizeHint(); }
QSize PanelRow::minimumSizeHint() const { return layout()->minimumSize(); }
bool PanelRow::hasHeightForWidth() const { return layout()->hasHeightForWidth(); }
int PanelRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void PanelRow::paintEvent(QPaintEvent*) {
    if (!isHighlighted() && !hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = Theme::of(this);
    QColor fill = theme.primary();
    fill.setAlphaF(0.08F);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (isHighlighted()) painter.fillPath(shape, fill);
    if (hasFocus()) painter.strokePath(shape, QPen(theme.accent(), 1.5));
}

void PanelRow::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (hover_ == Hover::own && model_) hoverMenuPanelRow(*model_, id_, true);
}

void PanelRow::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (hover_ == Hover::own && model_) hoverMenuPanelRow(*model_, id_, false);
}

}  // namespace ferrowind
