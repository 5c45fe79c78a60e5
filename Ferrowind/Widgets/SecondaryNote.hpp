#pragma once
#include <QString>

class QLabel;
class QWidget;

namespace ferrowind {

/// A note under a section of a form or sheet: caption size, secondary colour, wrapped to its container's
/// width, never read as markup.
QLabel* secondaryNote(const QString& text, QWidget* parent);

}  // namespace ferrowind
