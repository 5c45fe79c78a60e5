#include "Ferrowind/Shell/MainWindow.hpp"

namespace ferrowind {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Ferrowind"));
    resize(defaultWidth, defaultHeight);
}

}  // namespace ferrowind
