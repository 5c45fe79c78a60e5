#pragma once
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <QObject>

namespace ferrowind {

class UserDefaults;

/// The two side panels of the main window: whether each is pinned, fits beside the content at the window's
/// width, or is shown over the content (on hover, or held open because the window could not grow), and
/// which side keeps its column when only one fits. Pins and priority persist in the user defaults.
class PanelLayout final : public QObject {
    Q_OBJECT
public:
    enum class Side { sidebar, inspector };
    static constexpr std::array<Side, 2> allSides{Side::sidebar, Side::inspector};

    struct State {
        bool isPinned = false;
        bool isHovered = false;
        bool isHeldOpen = false;
        friend bool operator==(const State&, const State&) = default;
    };

    /// Content widths at which a pinned side fits: 772 for the centre beside the columns (sidebar 248,
    /// inspector 290) and the other side's folded rail (64).
    static constexpr double sidebarAloneWidth = 1084;
    static constexpr double inspectorAloneWidth = 1126;
    static constexpr double bothWidth = 1310;
    static constexpr std::chrono::milliseconds hoverDelay{150};

    /// Runs `action` once after `delay`, unless `context` is gone by then.
    using Delay = std::function<void(QObject* context, std::chrono::milliseconds delay, std::function<void()> action)>;

    PanelLayout(UserDefaults& defaults, double windowContentWidth, QObject* parent = nullptr);

    static std::string_view rawValue(Side side);
    static std::string_view defaultsKey(Side side);
    /// The width a side needs when it alone is pinned.
    static double ownThreshold(Side side);

    bool fitsPinned(Side side) const;
    /// Expanded, as a column or over the content.
    bool isVisible(Side side) const;
    /// The checked state of the pin command and button.
    bool isKeptOpen(Side side) const;
    void toggleKeptOpen(Side side, bool widen);
    void setHovering(Side side, bool hovering);
    void setWindowContentWidth(double width);

    State state(Side side) const { return states_[index(side)]; }
    Side priority() const { return priority_; }
    double windowContentWidth() const { return windowContentWidth_; }

    /// Asks the window for at least this content width; answers whether it has it now. Without a window
    /// to ask, it answers false.
    std::function<bool(double)> widenWindow;
    /// Told after a panel may have come to cover the content.
    std::function<void()> coversContent;
    /// Told after the pins and the priority were written, with why they did not reach the disk (none when
    /// they did); the change applies either way.
    std::function<void(std::optional<std::string> failure)> written;
    /// The hover delay's timer; a single-shot Qt timer unless a test replaces it.
    Delay delay;

signals:
    /// Emitted on every write of a side's state, equal or not.
    void statesChanged();
    void priorityChanged();
    void windowContentWidthChanged();

private:
    static std::size_t index(Side side) { return side == Side::sidebar ? 0 : 1; }
    static Side other(Side side) { return side == Side::sidebar ? Side::inspector : Side::sidebar; }
    void setState(Side side, State state);
    void setPriority(Side side);
    void cancelHover(Side side);
    void notifyCoversContent();

    UserDefaults& defaults_;
    std::array<State, 2> states_{};
    Side priority_ = Side::sidebar;
    double windowContentWidth_ = 0;
    /// Bumped whenever a side's pending hover is cancelled or replaced, so an older delay does nothing.
    std::array<unsigned, 2> hoverGeneration_{};
    /// Sides just unpinned, which hover must not expand until the pointer has left them once.
    std::set<Side> foldedUnderPointer_;
};

}  // namespace ferrowind
