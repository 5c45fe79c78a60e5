#include "Ferrowind/Widgets/GrowthPlaceLabel.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Ferrowind/Widgets/ChangeLabelView.hpp"
#include "Ferrowind/Widgets/ElidedLabel.hpp"
#include "Ferrowind/Widgets/SymbolIcons.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

GrowthPlaceLabel::GrowthPlaceLabel(const PanelDiskContent::Place& place, QWidget* parent)
    : GrowthPlaceLabel(place.texts, place.change, parent) {}

GrowthPlaceLabel::GrowthPlaceLabel(const CompactPath& texts, const ChangeLabel& change, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    symbol_ = new QLabel(this);
    symbol_->setAccessibleName(QString());
    row->addWidget(symbol_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    title_ = new ElidedLabel(Qt::ElideMiddle, this);
    title_->setFont(Theme::font(Theme::TextStyle::body));
    location_ = new ElidedLabel(Qt::ElideLeft, this);
    location_->setFont(Theme::font(Theme::TextStyle::caption));
    column->addWidget(title_);
    column->addWidget(location_);
    row->addLayout(column, 1);
    row->addSpacing(8);

    change_ = new ChangeLabelView(this);
    change_->setFont(Theme::monospacedDigitFont(Theme::TextStyle::body));
    row->addWidget(change_, 0, Qt::AlignVCenter);
    setPlace(texts, change);
    applyColours();
}

void GrowthPlaceLabel::setPlace(const CompactPath& texts, const ChangeLabel& change) {
    title_->setFullText(QString::fromStdString(texts.name));
    location_->setFullText(QString::fromStdString(texts.location));
    change_->setChange(change);
}

void GrowthPlaceLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColours();
}

void GrowthPlaceLabel::applyColours() {
    const Theme theme(palette());
    const int side = Theme::pixelSize(Theme::TextStyle::body);
    symbol_->setPixmap(SymbolIcons::tinted("folder.fill", theme.secondary(), side));
    QPalette colours = location_->palette();
    colours.setColor(QPalette::WindowText, theme.secondary());
    location_->setPalette(colours);
}

}  // namespace ferrowind
