/*
 * Mirrors the inspector side's state in PanelLayout as a widget that is either expanded or folded.
 * Pin clicks and the pointer's coming and going are passed to the layout, and its signals come
 * back through follow, which alone changes expanded_ after construction. A change of state swaps
 * the page at once and animates width_; place turns that width into geometry and reports it, so
 * that InspectorColumn can adjust the room it keeps.
 */
#include "Ferrowind/Inspector/Views/InspectorPanel.hpp"

#include <cmath>

#include <QCursor>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Ferrowind/Inspector/Views/InspectorRail.hpp"
#include "Ferrowind/Inspector/Views/InspectorView.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

namespace {

constexpr auto side = PanelLayout::Side::inspector;
constexpr int pinRowHeight = 22;
constexpr int pinInset = 10;

}  // namespace

// The parent must not be null: its size sets the panel's, and an event filter is installed on it.
// The first state is applied directly, without animation, once the pages, shadow and signals are
// set up.
InspectorPanel::InspectorPanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("inspector"));
    setAccessibleName(QString::fromStdString(localized("Inspector")));
    setAutoFillBackground(true);
    setAttribute(Qt::WA_Hover);

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    expandedPage_ = new QWidget(this);
    auto* expanded = new QVBoxLayout(expandedPage_);
    expanded->setContentsMargins(0, 0, 0, 0);
    expanded->setSpacing(0);
    auto* pinRow = new QHBoxLayout();
    pinRow->setContentsMargins(pinInset, pinInset, pinInset, 0);
    pin_ = new QToolButton(expandedPage_);
    pin_->setAutoRaise(true);
    pin_->setFixedSize(pinRowHeight, pinRowHeight);
    pin_->setIconSize(QSize(16, 16));
    connect(pin_, &QToolButton::clicked, this, [this] {
        // The second argument is true only with an open source outside the compact layout.
        model_.panels().toggleKeptOpen(side, !model_.isCompactLayout() && model_.source() != nullptr);
    });
    pinRow->addWidget(pin_);
    pinRow->addStretch(1);
    expanded->addLayout(pinRow);
    view_ = new InspectorView(model_, expandedPage_);
    view_->setMinimumHeight(0);
    expanded->addWidget(view_, 1);
    stack_->addWidget(expandedPage_);
    rail_ = new InspectorRail(model_, this);
    stack_->addWidget(rail_);

    shadow_ = new QGraphicsDropShadowEffect(this);
    shadow_->setBlurRadius(14);
    // Falls to the left, onto the content beside the panel. The alpha below comes to 56: 0.22 *
    // 255 + 0.5 is 56.6, cut to a whole number.
    shadow_->setOffset(-4, 0);
    shadow_->setColor(QColor(0, 0, 0, static_cast<int>(0.22 * 255 + 0.5)));
    setGraphicsEffect(shadow_);

    animation_ = new QVariantAnimation(this);
    animation_->setDuration(animationMilliseconds);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        width_ = value.toDouble();
        place();
    });

    PanelLayout& panels = model_.panels();
    for (auto signal : {&PanelLayout::statesChanged, &PanelLayout::priorityChanged, &PanelLayout::windowContentWidthChanged}) {
        connect(&panels, signal, this, &InspectorPanel::follow);
    }
    connect(&model_, &AppModel::sourceChanged, this, &InspectorPanel::refreshPin);
    parent->installEventFilter(this);
    expanded_ = panels.isVisible(side);
    width_ = targetWidth();
    stack_->setCurrentWidget(expanded_ ? expandedPage_ : static_cast<QWidget*>(rail_));
    shadow_->setEnabled(castsShadow());
    refreshPin();
    place();
    raise();
}

InspectorPanel::~InspectorPanel() = default;

// Describes what a click would do, not the present state.
std::string InspectorPanel::pinHelp(bool staysOpen) {
    return staysOpen ? localized("Let the inspector fold (\u2325\u2318I)") : localized("Keep the inspector open (\u2325\u2318I)");
}

// The counterpart of InspectorColumn::reservedWidth: when the expanded panel does not fit pinned,
// the column keeps only 64 free and the other 226 of its 290 lie over the content.
bool InspectorPanel::castsShadow() const { return expanded_ && !model_.panels().fitsPinned(side); }

void InspectorPanel::follow() {
    const bool expanded = model_.panels().isVisible(side);
    if (expanded != expanded_) {
        expanded_ = expanded;
        stack_->setCurrentWidget(expanded_ ? expandedPage_ : static_cast<QWidget*>(rail_));
        animation_->stop();
        // Starts from the width reached so far, so that a reversal midway does not jump: folding
        // at 200 runs from 200 to 64.
        animation_->setStartValue(width_);
        animation_->setEndValue(static_cast<double>(targetWidth()));
        animation_->start();
    }
    // Outside the condition, because a change of window width can alter whether the panel fits
    // while it stays expanded.
    shadow_->setEnabled(castsShadow());
    refreshPin();
    raise();
}

void InspectorPanel::finishAnimation() {
    // Stopped first, or the next step of the animation would overwrite width_.
    animation_->stop();
    width_ = targetWidth();
    place();
}

int InspectorPanel::shownWidth() const { return static_cast<int>(std::lround(width_)); }

void InspectorPanel::place() {
    QWidget* host = parentWidget();
    if (!host) return;
    const int width = shownWidth();
    // Compared before setGeometry, which makes the two equal. The right edge stays on the host's:
    // in a host 1000 wide, a panel of 290 starts at 710 and one of 64 at 936. A host resize alone
    // moves the panel without emitting the signal.
    const bool resized = width != this->width();
    setGeometry(host->width() - width, 0, width, host->height());
    if (resized) emit shownWidthChanged();
}

void InspectorPanel::refreshPin() {
    const bool staysOpen = model_.panels().isKeptOpen(side);
    const Theme theme = Theme::of(this);
    pin_->setIcon(QIcon(SymbolIcons::tinted("sidebar.trailing", staysOpen ? theme.accent() : theme.secondary(), 32)));
    const QString help = ItemStyle::plainToolTip(pinHelp(staysOpen));
    pin_->setToolTip(help);
    pin_->setAccessibleName(QString::fromStdString(pinHelp(staysOpen)));
}

// Passes on changes only, so an enter event that follows an ignored departure is not reported
// twice.
void InspectorPanel::setPointerInside(bool inside) {
    if (inside == pointerInside_) return;
    pointerInside_ = inside;
    model_.panels().setHovering(side, inside);
}

void InspectorPanel::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setPointerInside(true);
}

void InspectorPanel::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // A change of width under a still pointer can make Qt report a departure; only a pointer that is
    // really outside the panel folds it.
    if (rect().contains(mapFromGlobal(QCursor::pos()))) return;
    setPointerInside(false);
}

bool InspectorPanel::eventFilter(QObject* watched, QEvent* event) {
    // The host already has its new size when this event arrives. The check on the watched object
    // skips a former parent, on which the filter may still be installed. The event itself goes on
    // to the host.
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void InspectorPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The pin's icon is a pixmap tinted with the theme's colours, so it has to be drawn again for
    // a new palette.
    if (event->type() == QEvent::PaletteChange) refreshPin();
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        place();
    }
}

}  // namespace ferrowind
