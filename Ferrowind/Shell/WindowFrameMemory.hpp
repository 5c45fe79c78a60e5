#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include <QMargins>
#include <QRect>

namespace ferrowind {

class UserDefaults;

/// The main window's frame across launches: saved when the application quits and placed at the next
/// launch on a screen that exists now, so a window last shown on a monitor that has since gone, or on a
/// larger screen, opens where it can be seen and reached.
///
/// A frame is the window's geometry without the window manager's decorations, in desktop coordinates;
/// the decorations measured when it was saved keep the title bar on the screen when it is placed again.
class WindowFrameMemory {
public:
    struct Frame {
        /// The window's normal geometry: the one it returns to when it is no longer maximised.
        QRect geometry;
        /// The title bar and borders around the geometry; zero when the window manager reported none.
        QMargins decorations;
        bool isMaximized = false;

        friend bool operator==(const Frame&, const Frame&) = default;
    };

    static constexpr std::string_view defaultsKey = "MainWindowFrame";

    /// The saved frame; none when nothing is stored or the value is not a frame with a positive size.
    static std::optional<Frame> read(UserDefaults& defaults);
    static void write(UserDefaults& defaults, const Frame& frame);

    /// Where the window opens: the saved frame moved and shrunk onto the screen it overlaps most, or
    /// centred on the first screen (the primary one) when it overlaps none. `screens` are the screens'
    /// available areas (without panels and docks). None without a saved frame or a usable screen: the
    /// window then opens at its default size where the window manager puts it.
    static std::optional<Frame> placed(const std::optional<Frame>& saved, const std::vector<QRect>& screens);
};

}  // namespace ferrowind
