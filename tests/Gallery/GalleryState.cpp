/*
 * Keeps the gallery's states in one list, to which the add functions append in call order.
 */
#include "Gallery/GalleryState.hpp"

namespace ferrowind::gallery {

std::vector<State>& states() {
    // Built on the first call, so registrations made during other files' static initialisation
    // find the list ready, whichever file comes first.
    static std::vector<State> all;
    return all;
}

bool add(State state) {
    states().push_back(std::move(state));
    return true;
}

bool addInBothAppearances(const std::string& name, QSize size, MakeWidget make) {
    add({name + "-light", size, Theme::Appearance::light, make});
    add({name + "-dark", size, Theme::Appearance::dark, std::move(make)});
    return true;
}

bool addAtEachDensity(const std::string& name, QSize size, MakeWidget make) {
    addInBothAppearances(name, size, make);
    add({name + "-9pt", size, Theme::Appearance::light, make, 1, 9});
    add({name + "-scale2", size, Theme::Appearance::light, std::move(make), 2, 10});
    return true;
}

}  // namespace ferrowind::gallery
