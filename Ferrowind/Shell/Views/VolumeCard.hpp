#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>

#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/History/VolumeTimeline.hpp"

class QMenu;

namespace ferrowind {

class TimelineBlock;

/// The card of one mounted volume on the start screen: a large button that scans or shows the disk, with
/// its name, number, kind, capacity and used-space bar, the folders of it that may be read, and a context
/// menu for access and alerts. It reads nothing of the model: the start screen hands it its content and
/// the actions, and it is updated in place.
///
/// A blocked or unsupported card is drawn disabled and refuses the click, but stays an enabled widget, so
/// that its context menu still opens ("Forget Access" must work on an unsupported volume).
class VolumeCard final : public QAbstractButton {
    Q_OBJECT

public:
    struct Content {
        VolumeEntry volume;
        bool isAccessRemembered = false;
        /// Reading a disk needs the user's grant; off, every disk reads at once and there is no access
        /// to remember or forget.
        bool sandboxed = true;
        std::vector<std::string> coveredFolders;
        std::optional<int> number;
        bool isScanning = false;
        std::optional<std::string> blockedHelp;
        /// The start screen disables the card while another place is scanned.
        bool isBlocked = false;
        std::function<void()> scan;
        std::function<void()> forgetAccess;
        std::function<void()> allowWholeDisk;
        std::function<void()> alert;
        /// The used-space history at the foot of the card; none before the disk's first reading.
        std::optional<sablemere::VolumeTimeline> timeline;
        sablemere::Date now;
        std::optional<sablemere::VolumeTimeline::Scale> scaleChoice;
        std::function<void(std::optional<sablemere::VolumeTimeline::Scale>)> chooseScale;
    };

    explicit VolumeCard(QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }

    /// "EXT4 · Internal · Startup disk": the parts that are known.
    static std::string detailLine(const VolumeEntry& volume);
    static std::string scanWord(const Content& content);
    /// The used fraction for the bar, clamped to 0…1; none when the figures don't allow a bar.
    static std::optional<double> usedFraction(const VolumeEntry& volume);
    /// "Reads only " and the names joined as a list; empty without covered folders.
    static std::string coveredText(const std::vector<std::string>& names);

    /// The startup disk always shows the example until its chart can be drawn; another disk once it has readings.
    static bool showsExample(const Content& content);
    /// Null on a card whose volume cannot be scanned.
    TimelineBlock* timelineBlock() const;

    bool isCardEnabled() const { return !content_.isBlocked && !content_.volume.unsupportedReason; }
    /// 1 at rest, 0.75 while pressed, 0.45 when disabled.
    double opacity() const;
    QString helpText() const;
    /// The context menu for the card's state; the caller owns it.
    std::unique_ptr<QMenu> makeContextMenu();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Geometry;
    Geometry geometry(int width) const;
    void refreshAccessibility();
    void refreshTimeline();

    Content content_;
    TimelineBlock* timeline_ = nullptr;
};

}  // namespace ferrowind
