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

private:
    QPointer<QWidget> topLevel_;
    QPointer<QWidget> content_;
};

}  // namespace

QRect WindowSizing::constrained(const QRect& frame, const std::optional<QRect>& available) {
    // As window systems constrain a frame: the height fits the screen and the top edge lies on it; the
    // width and x are left alone.
    if (!available || available->isEmpty()) return frame;
    QRect result = frame;
    result.setHeight(std::min(result.height(), available->height()));
    if (result.top() < available->top()) result.moveTop(available->top());
    if (result.bottom() > available->bottom()) result.moveBottom(available->bottom());
    return result;
}

QRect WindowSizing::frameKeepingTopLeft(const Window& window, const QSize& content) {
    const QRect current = window.frame();
    return constrained(QRect(current.topLeft(), content + chromeOf(window)), window.availableGeometry());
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
    window.setMinimumContentSize(requestedMinimum_);
    // Decided against the layout the window was really sized for, so that a request overtaken in the same
    // turn neither restores an old frame nor remembers the compact frame as the full one.
    const bool changed = compact != appliedCompact_;
    appliedCompact_ = compact;
    if (changed && compact) {
        fullFrame_ = window.frame();
        window.setFrame(frameKeepingTopLeft(window, compactContent), window.isVisible());
    } else if (changed) {
        if (fullFrame_) {
            window.setFrame(constrained(*fullFrame_, window.availableGeometry()), window.isVisible());
            fullFrame_.reset();
        } else {
            window.setFrame(frameKeepingTopLeft(window, fullContent), window.isVisible());
        }
    }
    const QSize content = window.contentSize();
    if (content.width() < requestedMinimum_.width() || content.height() < requestedMinimum_.height()) {
        window.setFrame(frameKeepingTopLeft(window, content.expandedTo(requestedMinimum_)), false);
    }
}

void WindowSizing::SizingView::moveToWindow(std::shared_ptr<Window> window) {
    sablemere::assertMainThread("WindowSizing::SizingView::moveToWindow");
    window_ = std::move(window);
    if (!window_) return;
    currentView() = this;
    const QSize content = window_->contentSize();
    if (!requestedCompact_ &&
        (content.width() < smallestFullContent.width() || content.height() < smallestFullContent.height())) {
        window_->setFrame(frameKeepingTopLeft(*window_, fullContent), false);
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
    const auto available = window_->availableGeometry();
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
