/*
 * Sizes the main window by its content rather than its outer frame, and turns Qt's show and close
 * events into the appeared and closed signals. The first show applies the default size, and the
 * sizing view is pointed at the new central widget whenever the content is replaced.
 */
#include "Ferrowind/Shell/MainWindow.hpp"

#include <QCloseEvent>
#include <QLayout>
#include <QShowEvent>

namespace ferrowind {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), sizing_(new WindowSizing::SizingView(this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Ferrowind"));
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    setCentralWidget(content);
    resize(defaultWidth, defaultHeight);
}

MainWindow::~MainWindow() = default;

void MainWindow::setContent(std::unique_ptr<QWidget> content) {
    // Read before the swap, since the old central widget goes away with it.
    const QSize size = centralWidget() ? centralWidget()->size() : QSize();
    QWidget* widget = content.release();
    setCentralWidget(widget);
    widget->resize(size);
    sizing_->moveToWindow(WindowSizing::windowOf(this, widget));
}

void MainWindow::showEvent(QShowEvent* event) {
    if (!sizedOnce_) {
        // The default size is the content's; the menu and tool bars come on top of it.
        sizedOnce_ = true;
        if (layout() != nullptr) layout()->activate();
        // With 60 pixels of bars, for example, the window becomes 1320 by 860 and the content
        // keeps 1320 by 800; activating the layout first makes the central widget's size current.
        const QSize chrome = size() - centralWidget()->size();
        resize(QSize(defaultWidth, defaultHeight) + chrome);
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
