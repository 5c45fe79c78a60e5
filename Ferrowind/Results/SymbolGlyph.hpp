#pragma once
#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace ferrowind {

/// The small monochrome glyphs that item rows, warnings and help rows draw, in one tint. They are drawn
/// rather than taken from an icon theme, so that they keep the tint of the text beside them and look the
/// same on every desktop.
enum class SymbolGlyph {
    warning,
    folderQuestion,
    appDashed,
    handRaised,
    lock,
    personKey,
    externalDrive,
    hourglass,
    containsSelection,
    reveal,
    checkmark,
    copy,
};

void paintSymbol(QPainter& painter, SymbolGlyph symbol, const QRectF& rect, const QColor& tint);
/// The glyph as an icon in sizes 12 to 64 pixels.
QIcon symbolIcon(SymbolGlyph symbol, const QColor& tint);

}  // namespace ferrowind
