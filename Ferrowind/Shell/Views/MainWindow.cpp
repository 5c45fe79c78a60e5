#include "Ferrowind/Shell/Views/MainWindow.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

#include "Ferrowind/Widgets/SymbolIcons.hpp"

namespace ferrowind {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), sizing_(new WindowSizing::SizingView(this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Ferrowind"));
    setWindowIcon(applicationIcon());
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    setCentralWidget(content);
    resize(defaultWidth, defaultHeight);
}

MainWindow::~MainWindow() = default;

QIcon MainWindow::applicationIcon() {
    // A desktop without the theme icon still gets a drive, in a fixed grey that reads on light and dark panels.
    const QIcon drawn = SymbolIcons::drawn("internaldrive.fill", QColor(0x5b, 0x67, 0x73));
    return QIcon::fromTheme(QString::fromLatin1(iconName.data(), static_cast<qsizetype>(iconName.size())), drawn);
}

void MainWindow::setContent(std::unique_ptr<QWidget> content) {
    const QSize size = centralWidget() ? centralWidget()->size() : QSize();
    QWidget* widget = content.release();
    setCentralWidget(widget);
    widget->resize(size);
    // Before the first showing the content has no size of its own yet, and the sizing would take it for a
    // window too small for the full layout and replace the frame restored from the last launch: the first
    // showing joins it instead.
    if (sizedOnce_) sizing_->moveToWindow(WindowSizing::windowOf(this, widget));
}

void MainWindow::restoreFrame(UserDefaults& defaults, std::optional<std::vector<QRect>> screens) {
    if (sizedOnce_) return;
    if (!screens) {
        screens.emplace();
        // The primary screen first: a frame that is on no screen any more opens there.
        if (QScreen* primary = QGuiApplication::primaryScreen()) screens->push_back(primary->availableGeometry());
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen != QGuiApplication::primaryScreen()) screens->push_back(screen->availableGeometry());
        }
    }
    const auto placed = WindowFrameMemory::placed(WindowFrameMemory::read(defaults), *screens);
    if (!placed) return;
    restored_ = true;
    // The normal frame first: maximising keeps it as the frame to return to.
    setGeometry(placed->geometry);
    if (placed->isMaximized) setWindowState(windowState() | Qt::WindowMaximized);
}

std::optional<WindowFrameMemory::Frame> MainWindow::currentFrame() const {
    if (!sizedOnce_) return std::nullopt;
    WindowFrameMemory::Frame frame;
    frame.geometry = normalGeometry();
    if (frame.geometry.isEmpty()) frame.geometry = geometry();
    frame.isMaximized = isMaximized();
    const QRect outer = frameGeometry(), inner = geometry();
    frame.decorations = QMargins(std::max(0, inner.left() - outer.left()), std::max(0, inner.top() - outer.top()),
                                 std::max(0, outer.right() - inner.right()), std::max(0, outer.bottom() - inner.bottom()));
    return frame;
}

void MainWindow::saveFrame(UserDefaults& defaults) const {
    if (const auto frame = currentFrame()) WindowFrameMemory::write(defaults, *frame);
}

void MainWindow::showEvent(QShowEvent* event) {
    if (!sizedOnce_) {
        sizedOnce_ = true;
        if (!restored_) {
            // The default size is the content's; the menu and tool bars come on top of it.
            if (layout() != nullptr) layout()->activate();
            const QSize chrome = size() - centralWidget()->size();
            resize(QSize(defaultWidth, defaultHeight) + chrome);
        }
        if (layout() != nullptr) layout()->activate();
        sizing_->moveToWindow(WindowSizing::windowOf(this, centralWidget()));
    }
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) emit appeared();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit closed();
}

}  // namespace ferrowind
