#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QAbstractButton>

#include "Ferrowind/Sources/VolumeEntry.hpp"

class QMenu;

namespace ferrowind {

/// One mounted disk in the sidebar: a ring of its used share around the drive symbol, and when the
/// sidebar is expanded its number, name, a capacity bar and the capacity line. A click scans the disk.
class VolumeRailRow final : public QAbstractButton {
    Q_OBJECT

public:
    struct Content {
        VolumeEntry volume;
        bool isSelected = false;
        bool isAccessRemembered = false;
        /// Reading a disk needs the user's grant; off, there is no access to forget.
        bool sandboxed = true;
        bool isOpen = true;
        std::optional<int> number;
        /// Replaces the disk's own tooltip while it cannot be opened.
        std::optional<std::string> blockedHelp;
        /// The sidebar blocks the row while another place is scanned.
        bool isBlocked = false;
        std::function<void()> scan;
        std::function<void()> forgetAccess;
    };

    explicit VolumeRailRow(QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }
    /// The used share for the ring and bar, clamped to 0…1; none without both figures.
    static std::optional<double> usedFraction(const VolumeEntry& volume);
    /// The tooltip: the blocked help, else the disk's help text.
    std::string helpText() const;
    /// "Scan…" alone, or "Scan" and "Forget Access" when access is remembered; the caller owns it.
    std::unique_ptr<QMenu> makeContextMenu();

    /// Blocked and unsupported rows are drawn disabled and refuse clicks, but stay enabled widgets so
    /// that their context menu still opens.
    bool isRowEnabled() const { return !content_.isBlocked && !content_.volume.unsupportedReason; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    Content content_;
};

}  // namespace ferrowind
