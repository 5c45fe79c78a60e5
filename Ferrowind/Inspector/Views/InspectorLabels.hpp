#pragma once
#include <string>

#include "Ferrowind/Widgets/Theme.hpp"

class QLabel;
class QWidget;

namespace ferrowind {

/// The labels the inspector's blocks are made of: plain text always (names from disk never read as
/// markup), in a text style, secondary where asked.
struct InspectorLabels {
    InspectorLabels() = delete;

    enum class Tone { primary, secondary, accent };

    static QLabel* make(QWidget* parent, Theme::TextStyle style, Tone tone = Tone::primary,
                        Theme::Weight weight = Theme::Weight::regular);
    /// A label whose text the mouse can select and copy.
    static QLabel* selectable(QWidget* parent, Theme::TextStyle style, Tone tone = Tone::primary,
                              Theme::Weight weight = Theme::Weight::regular);
    /// Sets the text only when it differs, so that a selection in it survives an update of the same item.
    static void setText(QLabel* label, const std::string& text);
    static void setToolTip(QWidget* widget, const std::string& text);
    static void applyTone(QLabel* label, Tone tone);
    /// Gives every label below `root` its tone again in the palette `root` has now (after a change of
    /// appearance, the labels' own colours would otherwise stay those of the old one).
    static void refreshTones(QWidget* root);
};

}  // namespace ferrowind
