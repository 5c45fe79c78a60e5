#include "Ferrowind/Shell/Views/WindowSizing.hpp"

#include "Ferrowind/Shell/Views/MainWindow.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ferrowind {

namespace {

QPointer<WindowSizing::SizingView>& currentView() {
    static QPointer<WindowSizing::SizingView> view;
    return view;
}

QSize chromeOf(const WindowSizing::Window& window) {
    return window.frame().size() - window.contentSize();
}

std::vector<MainWindow*> mainWindows() {
    std::vector<MainWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<MainWindow*>(widget)) found.push_back(main);
    }
    return found;
}

/// A real top-level window; its content is the central widget.
class WidgetWindow final : public WindowSizing::Window {
public:
    WidgetWindow(QWidget* topLevel, QWidget* content) : topLevel_(topLevel), content_(content) {}

    QRect frame() const override { return topLevel_ ? topLevel_->geometry() : QRect(); }
    QSize contentSize() const override {
        if (!topLevel_) return {};
        return content_ ? content_->size() : topLevel_->size();
    }
    void setFrame(const QRect& frame, bool animate) override {
        if (!topLevel_) return;
        // The offscreen platform has no compositor to animate for, and tests read the size at once.
        if (animate && topLevel_->isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
            auto* animation = new QPropertyAnimation(topLevel_, "geometry", topLevel_);
            animation->setDuration(180);
            animation->setEndValue(frame);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
            return;
        }
        topLevel_->setGeometry(frame);
    }
    void setMinimumContentSize(const QSize& size) override {
        if (!topLevel_) return;
        if (content_) content_->setMinimumSize(size);
        else topLevel_->setMinimumSize(size);
        // The window's own minimum comes from its layout, which would otherwise hold the old one until the
        // next event and clamp the frame set right after.
        if (topLevel_->layout() != nullptr) topLevel_->layout()->activate();
    }
    bool isFullScreen() const override { return topLevel_ && topLevel_->isFullScreen(); }
    bool isVisible() const override { return topLevel_ && topLevel_->isVisible(); }
    std::optional<QRect> availableGeometry() const override {
        if (!topLevel_) return std::nullopt;
        QScreen* screen = topLevel_->screen();
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) return std::nullopt;
        return screen->availableGeometry();
    }
    QMargins decorations() const override {
        if (!topLevel_) return {};
        const QRect outer = topLevel_->frameGeometry(), inner = topLevel_->geometry();
        return QMargins(std::max(0, inner.left() - outer.left()), std::max(0, inner.top() - outer.top()),
                        std::max(0, outer.right() - inner.right()), std::max(0, outer.bottom() - inner.bottom()));
    }

private:
    QPointer<QWidget> topLevel_;
    QPointer<QWidget> content_;
};

}  // namespace

std::optional<QRect> WindowSizing::room(const Window& window) {
    const auto available = window.availableGeometry();
    if (!available || available->isEmpty()) return available;
    const QMargins d = window.decorations();
    // Decorations larger than the screen leave no room: the frame is then fitted as if it had none.
    if (available->width() <= d.left() + d.right() || available->height() <= d.top() + d.bottom()) return available;
    return available->marginsRemoved(d);
}

QRect WindowSizing::constrained(const QRect& frame, const std::optional<QRect>& room) {
    if (!room || room->isEmpty()) return frame;
    QRect result(frame.topLeft(), frame.size().boundedTo(room->size()));
    result.moveLeft(std::max(room->left(), std::min(result.left(), room->right() + 1 - result.width())));
    result.moveTop(std::max(room->top(), std::min(result.top(), room->bottom() + 1 - result.height())));
    return result;
}

QSize WindowSizing::fittedMinimum(const Window& window, const QSize& minimum) {
    const auto space = room(window);
    if (!space || space->isEmpty()) return minimum;
    const QSize chrome = chromeOf(window);
    return minimum.boundedTo(
        QSize(std::max(0, space->width() - chrome.width()), std::max(0, space->height() - chrome.height())));
}

QRect WindowSizing::frameKeepingTopLeft(const Window& window, const QSize& content) {
    const QRect current = window.frame();
    return constrained(QRect(current.topLeft(), content + chromeOf(window)), room(window));
}

WindowSizing::SizingView::SizingView(QObject* parent) : QObject(parent) {
    post = [](QObject* context, std::function<void()> block) {
        QTimer::singleShot(0, context, std::move(block));
    };
}

WindowSizing::SizingView::~SizingView() = default;

void WindowSizing::SizingView::request(bool compact, QSize minimum) {
    sablemere::assertMainThread("WindowSizing::SizingView::request");
    requestedCompact_ = compact;
    requestedMinimum_ = minimum;
    if (!window_ || window_->isFullScreen()) return;
    shownCompact_ = compact;
    QPointer<SizingView> weak(this);
    std::weak_ptr<Window> weakWindow = window_;
    post(this, [weak, weakWindow, compact] {
        if (!weak || weakWindow.expired() || weak->window_ != weakWindow.lock()) return;
        // A newer request superseded this one; it runs its own block.
        if (weak->shownCompact_ != compact) return;
        weak->apply(compact);
    });
}

void WindowSizing::SizingView::apply(bool compact) {
    Window& window = *window_;
    const QSize minimum = fittedMinimum(window, requestedMinimum_);
    window.setMinimumContentSize(minimum);
    // Decided against the layout the window was really sized for, so that a request overtaken in the same
    // turn neither restores an old frame nor remembers the compact frame as the full one.
    const bool changed = compact != appliedCompact_;
    appliedCompact_ = compact;
    if (changed && compact) {
        fullFrame_ = window.frame();
        window.setFrame(frameKeepingTopLeft(window, compactContent), window.isVisible());
    } else if (changed) {
        if (fullFrame_) {
            window.setFrame(constrained(*fullFrame_, room(window)), window.isVisible());
            fullFrame_.reset();
        } else {
            window.setFrame(frameKeepingTopLeft(window, fullContent), window.isVisible());
        }
    }
    const QSize content = window.contentSize();
    if (content.width() < minimum.width() || content.height() < minimum.height()) {
        window.setFrame(frameKeepingTopLeft(window, content.expandedTo(minimum)), false);
    } else if (const auto space = room(window); space && !space->isEmpty() &&
                                                 (window.frame().width() > space->width() ||
                                                  window.frame().height() > space->height())) {
        // The bars above the content came or went (the tool bar shows only with a source open), and the
        // minimum of the content under the larger ones made the window larger than the screen. A window
        // that fits but was moved partly off the screen is the user's to place, and stays.
        window.setFrame(constrained(window.frame(), space), false);
    }
}

void WindowSizing::SizingView::moveToWindow(std::shared_ptr<Window> window) {
    sablemere::assertMainThread("WindowSizing::SizingView::moveToWindow");
    window_ = std::move(window);
    if (!window_) return;
    currentView() = this;
    // The fitted minimum at once: until then the window's minimum is what its content would like, which can
    // be larger than the screen and would keep the frame from being fitted below.
    window_->setMinimumContentSize(fittedMinimum(*window_, requestedMinimum_));
    const QSize content = window_->contentSize();
    // A window that cannot be as large as the smallest full layout on its screen is still large enough
    // when it fills the screen.
    const QSize smallest = fittedMinimum(*window_, smallestFullContent);
    if (!requestedCompact_ && (content.width() < smallest.width() || content.height() < smallest.height())) {
        window_->setFrame(frameKeepingTopLeft(*window_, fullContent), false);
    } else if (const QRect fitted = constrained(window_->frame(), room(*window_));
               !window_->isFullScreen() && fitted != window_->frame()) {
        // A first frame made for a larger screen, or at a smaller scale, is fitted before it is shown.
        window_->setFrame(fitted, false);
    }
    request(requestedCompact_, requestedMinimum_);
}

void WindowSizing::SizingView::restoreFullFrame() {
    if (!window_ || !appliedCompact_ || window_->isFullScreen()) return;
    if (fullFrame_) window_->setFrame(*fullFrame_, false);
    else window_->setFrame(frameKeepingTopLeft(*window_, fullContent), false);
}

bool WindowSizing::SizingView::widen(double contentWidth) {
    if (!window_ || window_->isFullScreen()) return false;
    const auto available = room(*window_);
    if (!available) return false;
    const QRect frame = window_->frame();
    const int content = window_->contentSize().width();
    const int wanted = static_cast<int>(std::ceil(contentWidth));
    if (content >= wanted) return true;
    const int width = frame.width() + (wanted - content);
    if (width > available->width()) return false;
    // Grows to the right, moving left only as far as the screen's edge needs.
    const int x = std::max(std::min(frame.left(), available->right() + 1 - width), available->left());
    window_->setFrame(QRect(x, frame.top(), width, frame.height()), true);
    return true;
}

WindowSizing::SizingView* WindowSizing::current() {
    return currentView().data();
}

bool WindowSizing::widenWindow(double contentWidth) {
    SizingView* view = current();
    return view != nullptr && view->widen(contentWidth);
}

void WindowSizing::restoreFullFrame() {
    if (SizingView* view = current()) view->restoreFullFrame();
}

void WindowSizing::hideMainWindows() {
    for (MainWindow* window : mainWindows()) window->hide();
}

void WindowSizing::closeMainWindows() {
    for (MainWindow* window : mainWindows()) window->close();
}

void WindowSizing::showMainWindows() {
    for (MainWindow* window : mainWindows()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

bool WindowSizing::hasMainWindow() {
    return !mainWindows().empty();
}

bool WindowSizing::hasVisibleMainWindow() {
    const auto windows = mainWindows();
    return std::any_of(windows.begin(), windows.end(), [](MainWindow* w) { return w->isVisible(); });
}

std::shared_ptr<WindowSizing::Window> WindowSizing::windowOf(QWidget* topLevel, QWidget* content) {
    return std::make_shared<WidgetWindow>(topLevel, content);
}

}  // namespace ferrowind
