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
    /// The picture's size in pixels; the widget is shown at exactly this size.
    QSize size;
    Theme::Appearance appearance;
    MakeWidget make;
};

std::vector<State>& states();

/// Registers one state; returns true so the call can initialise a namespace-scope constant.
bool add(State state);
/// Registers "<name>-light" and "<name>-dark".
bool addInBothAppearances(const std::string& name, QSize size, MakeWidget make);

}  // namespace ferrowind::gallery
