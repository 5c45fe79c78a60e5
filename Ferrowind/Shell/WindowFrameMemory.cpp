/*
 * Converts a window frame to and from JSON in the user defaults and fits a frame onto the screens
 * given. The read side checks every number before it enters a Frame, so a damaged entry gives no
 * frame rather than a distorted one. Placement works on plain values alone: it picks a screen by
 * shared area, takes the decorations off that screen, shrinks the window to what is left and only
 * then moves it.
 */
#include "Ferrowind/Shell/WindowFrameMemory.hpp"

#include "Ferrowind/Platform/UserDefaults.hpp"

#include <algorithm>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace ferrowind {

namespace {

// Far beyond any desktop, yet small enough that sums of coordinates never overflow an int.
constexpr std::int64_t coordinateLimit = 1'000'000;

// The range is checked in 64 bits before the value is narrowed to int. A number stored with a
// fraction part, even 12.0, counts as missing, as does a string.
std::optional<int> coordinate(const nlohmann::json& object, const char* key, std::int64_t lowest) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    const auto value = found->get<std::int64_t>();
    if (value < lowest || value > coordinateLimit) return std::nullopt;
    return static_cast<int>(value);
}

// The width is widened before the multiplication: two sides of 1,000,000 give 10^12, which an int
// cannot hold.
std::int64_t overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : std::int64_t{common.width()} * common.height();
}

/// Moves [start, start + length) into [low, high) by as little as possible; the length fits already.
int clampedStart(int start, int length, int low, int high) {
    // In [0, 1920) a length of 800 moves a start of 1800 to 1120 and one of -50 to 0.
    return std::max(low, std::min(start, high - length));
}

}  // namespace

std::optional<WindowFrameMemory::Frame> WindowFrameMemory::read(UserDefaults& defaults) {
    const auto stored = defaults.dictionary(defaultsKey);
    if (!stored) return std::nullopt;
    const auto x = coordinate(*stored, "x", -coordinateLimit);
    const auto y = coordinate(*stored, "y", -coordinateLimit);
    const auto width = coordinate(*stored, "width", 1);
    const auto height = coordinate(*stored, "height", 1);
    // One bad number discards the whole frame, since a mix of stored and default values would
    // describe no window that ever existed.
    if (!x || !y || !width || !height) return std::nullopt;
    Frame frame;
    frame.geometry = QRect(*x, *y, *width, *height);
    // Decorations are a nicety: missing or odd ones count as none.
    if (const auto found = stored->find("decorations"); found != stored->end() && found->is_object()) {
        const auto left = coordinate(*found, "left", 0), top = coordinate(*found, "top", 0);
        const auto right = coordinate(*found, "right", 0), bottom = coordinate(*found, "bottom", 0);
        // The four sides count together or not at all.
        if (left && top && right && bottom) frame.decorations = QMargins(*left, *top, *right, *bottom);
    }
    if (const auto found = stored->find("maximized"); found != stored->end() && found->is_boolean()) {
        frame.isMaximized = found->get<bool>();
    }
    return frame;
}

void WindowFrameMemory::write(UserDefaults& defaults, const Frame& frame) {
    const QRect& g = frame.geometry;
    const QMargins& d = frame.decorations;
    defaults.setObject(defaultsKey, nlohmann::json{
                                        {"x", g.x()},
                                        {"y", g.y()},
                                        {"width", g.width()},
                                        {"height", g.height()},
                                        {"decorations",
                                         {{"left", d.left()}, {"top", d.top()}, {"right", d.right()}, {"bottom", d.bottom()}}},
                                        {"maximized", frame.isMaximized},
                                    });
}

std::optional<WindowFrameMemory::Frame> WindowFrameMemory::placed(const std::optional<Frame>& saved,
                                                                  const std::vector<QRect>& screens) {
    if (!saved || saved->geometry.isEmpty()) return std::nullopt;
    const QMargins decorations = saved->decorations;
    // The whole window, title bar included, is what has to be on a screen.
    const QRect outer = saved->geometry.marginsAdded(decorations);
    const QRect* screen = nullptr;
    std::int64_t best = 0;
    for (const QRect& candidate : screens) {
        if (candidate.isEmpty()) continue;
        if (screen == nullptr) screen = &candidate;
        // The strict comparison keeps the earlier screen on a tie, and leaves best at 0 when
        // nothing overlaps, which decides below between centring and clamping.
        if (const auto shared = overlap(outer, candidate); shared > best) {
            best = shared;
            screen = &candidate;
        }
    }
    if (screen == nullptr) return std::nullopt;
    // Decorations larger than the screen leave no room for the window: it is placed as if it had none.
    const QRect room = screen->width() > decorations.left() + decorations.right() &&
                               screen->height() > decorations.top() + decorations.bottom()
                           ? screen->marginsRemoved(decorations)
                           : *screen;
    Frame placed = *saved;
    QRect& g = placed.geometry;
    // The size has to be cut first: clampedStart relies on a length that fits, and centring uses
    // the final size.
    g.setSize(g.size().boundedTo(room.size()));
    if (best == 0) {
        g.moveCenter(room.center());
    } else {
        // The end is computed from the width because QRect::right() is the last pixel inside, one
        // less than the exclusive end clampedStart expects.
        g.moveLeft(clampedStart(g.left(), g.width(), room.left(), room.left() + room.width()));
        g.moveTop(clampedStart(g.top(), g.height(), room.top(), room.top() + room.height()));
    }
    return placed;
}

}  // namespace ferrowind
