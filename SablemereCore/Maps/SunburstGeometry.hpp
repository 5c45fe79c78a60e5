#pragma once
#include <cstdint>
#include <variant>

namespace sablemere {

/// Where the centre disc and the rings of the map lie in a view (coordinates in points, y growing downward).
struct SunburstGeometry {
    struct Ring {
        std::int64_t ring = 0;
        /// The angle as a fraction of a turn: 0 straight up, 0.25 to the right; always below 1.
        double fraction = 0;
        friend bool operator==(const Ring&, const Ring&) = default;
    };
    struct Center {
        friend bool operator==(Center, Center) = default;
    };
    struct Outside {
        friend bool operator==(Outside, Outside) = default;
    };
    using Hit = std::variant<Ring, Center, Outside>;

    double centerX = 0;
    double centerY = 0;
    double centerRadius = 0;
    double ringThickness = 0;
    std::int64_t ringCount = 0;

    SunburstGeometry() = default;
    /// As many rings as fit (at most `maxRings`, each at least `minimumRingThickness` thick), widened to fill
    /// the disc of the view less `inset` exactly.
    SunburstGeometry(std::int64_t maxRings, double width, double height, double minimumRingThickness, double inset);

    Hit hit(double x, double y) const;
    double innerRadius(std::int64_t ring) const { return centerRadius + ringThickness * static_cast<double>(ring); }
    double outerRadius(std::int64_t ring) const { return innerRadius(ring) + ringThickness; }
    /// The fraction of a turn that `length` points cover on the ring's outer edge; 1 when the ring has no size.
    double minimumSpan(std::int64_t ring, double length) const;
    /// The drawing angle in radians: 0 at three o'clock, growing clockwise in y-down coordinates.
    static double angle(double fraction);

    friend bool operator==(const SunburstGeometry&, const SunburstGeometry&) = default;
};

}  // namespace sablemere
