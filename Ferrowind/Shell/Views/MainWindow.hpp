#pragma once
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QIcon>
#include <QMainWindow>

#include "Ferrowind/Shell/Views/WindowSizing.hpp"
#include "Ferrowind/Shell/WindowFrameMemory.hpp"

namespace ferrowind {

class UserDefaults;

/// The main window (scene id "main"). One object for the life of the application: closing hides it, so
/// that its frame and sizing survive until it is shown again.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1320;
    static constexpr int defaultHeight = 800;
    /// The theme icon the desktop entry names, so that the window and the launcher show the same one.
    static constexpr std::string_view iconName = "drive-harddisk";

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    /// The application's icon: the desktop theme's under `iconName`, else a drawn drive.
    static QIcon applicationIcon();

    /// Replaces the content (the central widget), keeping its size.
    void setContent(std::unique_ptr<QWidget> content);
    WindowSizing::SizingView& sizing() { return *sizing_; }

    /// Opens the window with the frame saved at the last quit, placed on one of `screens` (the screens'
    /// available areas; the application's screens when none are given). Call before the window is first
    /// shown; without a saved frame the window opens at its default size.
    void restoreFrame(UserDefaults& defaults, std::optional<std::vector<QRect>> screens = std::nullopt);
    /// Saves the window's frame for the next launch: its normal geometry and whether it is maximised. A
    /// window never shown has no frame of the user's and leaves the saved one as it is.
    void saveFrame(UserDefaults& defaults) const;
    /// The frame `saveFrame` would save; none while the window was never shown.
    std::optional<WindowFrameMemory::Frame> currentFrame() const;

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
    bool restored_ = false;
};

}  // namespace ferrowind
