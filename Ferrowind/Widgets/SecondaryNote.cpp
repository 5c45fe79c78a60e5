/*
 * Builds a wrapped, secondary caption label aligned to the top; the label goes to the given
 * parent, or to the caller without one.
 */
#include "Ferrowind/Widgets/SecondaryNote.hpp"

#include "Ferrowind/Widgets/PlainLabel.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind {

QLabel* secondaryNote(const QString& text, QWidget* parent) {
    auto* note = new PlainLabel(text, Theme::font(Theme::TextStyle::caption), PlainLabel::Tone::secondary, parent);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return note;
}

}  // namespace ferrowind
