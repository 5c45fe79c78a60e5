#pragma once
// The named states of the gallery. Each file of tests/Gallery registers the states of its views at
// start-up:
//
//     const bool registered = ferrowind::gallery::addInBothAppearances(
//         "sheet-frame", QSize(420, 220), [](ferrowind::gallery::Fixtures& fixtures) { return ...; });
//
// A state's name becomes its file name (<name>.png), so it uses lower case, digits and "-" only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QSize>
#include <QWidget>

#include "Ferrowind/Widgets/Theme.hpp"

namespace ferrowind::gallery {

class Fixtures;

using MakeWidget = std::function<std::unique_ptr<QWidget>(Fixtures&)>;

struct State {
    std::string name;
    /// The widget's size; the widget is shown at exactly this size.
    QSize size;
    Theme::Appearance appearance;
    MakeWidget make;
    /// The device pixel ratio it is drawn at: the picture is `size` times this many pixels.
    double scale = 1;
    /// The application font's size while the widget is made and drawn.
    double bodyPoints = 10;

    QSize pictureSize() const { return (QSizeF(size) * scale).toSize(); }
};

std::vector<State>& states();

/// Registers one state; returns true so the call can initialise a namespace-scope constant.
bool add(State state);
/// Registers "<name>-light" and "<name>-dark".
bool addInBothAppearances(const std::string& name, QSize size, MakeWidget make);
/// Registers "<name>-light" and "<name>-dark", and, in the light appearance, the state as a desktop without
/// font settings shows it ("<name>-9pt": Qt's body text of 9 points, under which the smaller text styles
/// meet the 8-point floor) and on a screen of twice the density ("<name>-scale2").
bool addAtEachDensity(const std::string& name, QSize size, MakeWidget make);

}  // namespace ferrowind::gallery
