#pragma once

namespace ferrowind {

/// A colour as hue, saturation and brightness (each 0 to 1) with an opacity; what the palette hands out,
/// so that the agent can name colours without a window system.
struct HSBColor {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
    double opacity = 1;

    friend bool operator==(const HSBColor&, const HSBColor&) = default;
};

}  // namespace ferrowind
