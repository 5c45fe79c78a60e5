#pragma once
#include <QMainWindow>

namespace ferrowind {

/// The main window (scene id "main").
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1320;
    static constexpr int defaultHeight = 800;

    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace ferrowind
