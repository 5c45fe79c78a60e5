#pragma once
#include <functional>
#include <memory>
#include <optional>

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

namespace ferrowind {

/// Makes the main window follow the layout its content shows: a compact preview window or the full window,
/// remembering the full frame while compact, keeping the content at least its minimum size, growing the
/// window for a pinned side panel, and the few window operations that the application delegate needs.
///
/// Frames are window geometries without the window manager's decorations; the content is the central
/// widget, and the chrome (menu bar, tool bar) is the difference between the two.
class WindowSizing {
public:
    static constexpr QSize compactContent{460, 620};
    static constexpr QSize fullContent{1320, 800};
    static constexpr QSize smallestFullContent{900, 560};

    /// What the sizing needs of a window, so that the rules can be tested without one.
    class Window {
    public:
        virtual ~Window() = default;
        virtual QRect frame() const = 0;
        virtual QSize contentSize() const = 0;
        virtual void setFrame(const QRect& frame, bool animate) = 0;
        virtual void setMinimumContentSize(const QSize& size) = 0;
        virtual bool isFullScreen() const = 0;
        virtual bool isVisible() const = 0;
        /// The screen without panels and docks; none when the window has no screen.
        virtual std::optional<QRect> availableGeometry() const = 0;
        /// The window manager's title bar and borders around the frame; none before they are known.
        virtual QMargins decorations() const { return {}; }
    };

    /// Where the frame may lie: the available area less the decorations, so that the title bar is on the
    /// screen too. None without a screen.
    static std::optional<QRect> room(const Window& window);
    /// The frame for a content size with the top-left corner kept, constrained to the screen.
    static QRect frameKeepingTopLeft(const Window& window, const QSize& content);
    /// Fits a frame into the room and moves it onto it by as little as possible, on both axes: a window
    /// wider or taller than the screen would hide its controls beyond its edge.
    static QRect constrained(const QRect& frame, const std::optional<QRect>& room);
    /// The minimum content size that the window really takes: the requested one, less what does not fit in
    /// the room beside the window's menu and tool bars. The content lays itself out in what is left (the
    /// side panels fold to their rails), so that no part of it is ever off the screen.
    static QSize fittedMinimum(const Window& window, const QSize& minimum);

    /// The sizing of one window. The root view sends it the layout and minimum on every update.
    class SizingView final : public QObject {
    public:
        /// Runs a block on a later turn of the event loop; a test can collect blocks and run them itself.
        using Post = std::function<void(QObject* context, std::function<void()> block)>;

        explicit SizingView(QObject* parent = nullptr);
        ~SizingView() override;

        void request(bool compact, QSize minimum);
        /// The view joined a window (or left one, with null).
        void moveToWindow(std::shared_ptr<Window> window);
        /// Called when the application quits: a compact window gets its full frame back.
        void restoreFullFrame();
        bool widen(double contentWidth);

        Window* window() const { return window_.get(); }
        bool shownCompact() const { return shownCompact_; }
        bool appliedCompact() const { return appliedCompact_; }
        std::optional<QRect> fullFrame() const { return fullFrame_; }

        Post post;

    private:
        void apply(bool compact);

        std::shared_ptr<Window> window_;
        bool shownCompact_ = false;
        /// The layout the window was really sized for; set only when a resize ran.
        bool appliedCompact_ = false;
        bool requestedCompact_ = false;
        QSize requestedMinimum_ = smallestFullContent;
        std::optional<QRect> fullFrame_;
    };

    /// The sizing view that most recently joined a window: the main window's.
    static SizingView* current();

    /// Makes the main window's content at least this wide if it can; answers whether it now is.
    static bool widenWindow(double contentWidth);
    static void restoreFullFrame();

    /// Operations on every main window of the application.
    static void hideMainWindows();
    static void closeMainWindows();
    static void showMainWindows();
    static bool hasMainWindow();
    /// Whether a main window is on screen.
    static bool hasVisibleMainWindow();

    /// The sizing window of a real top-level widget whose content is `content`.
    static std::shared_ptr<Window> windowOf(QWidget* topLevel, QWidget* content);
};

}  // namespace ferrowind
