#include "Ferrowind/Inspector/Views/InspectorLabels.hpp"

#include <QLabel>

#include "Ferrowind/Widgets/ItemStyle.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace ferrowind {

QLabel* InspectorLabels::make(QWidget* parent, Theme::TextStyle style, Tone tone, Theme::Weight weight) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // Inside a button a label would take the button's text role; the tones are set on this one.
    label->setForegroundRole(QPalette::WindowText);
    label->setFont(Theme::font(style, weight));
    label->setProperty("inspectorTone", static_cast<int>(tone));
    applyTone(label, tone);
    return label;
}

QLabel* InspectorLabels::selectable(QWidget* parent, Theme::TextStyle style, Tone tone, Theme::Weight weight) {
    QLabel* label = make(parent, style, tone, weight);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

void InspectorLabels::setText(QLabel* label, const std::string& text) {
    // A name's bytes that are not UTF-8 read as "\xff", so that names that differ only in them read apart.
    const QString value = QString::fromStdString(sablemere::readableName(text));
    if (label->text() != value) label->setText(value);
}

void InspectorLabels::setToolTip(QWidget* widget, const std::string& text) {
    const QString value = ItemStyle::plainToolTip(text);
    if (widget->toolTip() != value) widget->setToolTip(value);
}

void InspectorLabels::applyTone(QLabel* label, Tone tone) {
    if (tone == Tone::primary) {
        // Only secondary and accent labels hold colours of their own; a primary one follows its parent's.
        label->setPalette(QPalette());
        return;
    }
    QPalette palette = label->parentWidget() ? label->parentWidget()->palette() : label->palette();
    const QColor color = tone == Tone::accent ? palette.color(QPalette::Highlight) : ItemStyle::secondaryColor(palette);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

void InspectorLabels::refreshTones(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        const QVariant tone = label->property("inspectorTone");
        if (tone.isValid() && static_cast<Tone>(tone.toInt()) != Tone::primary) applyTone(label, static_cast<Tone>(tone.toInt()));
    }
}

}  // namespace ferrowind
