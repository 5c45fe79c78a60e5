#pragma once
#include <memory>

#include <QMainWindow>

#include "Ferrowind/Shell/WindowSizing.hpp"

namespace ferrowind {

/// The main window (scene id "main"). One object for the life of the application: closing hides it, so
/// that its frame and sizing survive until it is shown again.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1320;
    static constexpr int defaultHeight = 800;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Replaces the content (the central widget), keeping its size.
    void setContent(std::unique_ptr<QWidget> content);
    WindowSizing::SizingView& sizing() { return *sizing_; }

signals:
    /// The window went from hidden to shown (not an un-minimise).
    void appeared();
    /// The window was closed.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    WindowSizing::SizingView* sizing_;
    bool sizedOnce_ = false;
};

}  // namespace ferrowind
