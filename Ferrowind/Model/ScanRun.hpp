#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "Ferrowind/Model/Profiling.hpp"
#include "SablemereCore/Maps/VolumeCapacity.hpp"
#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"
#include "SablemereCore/Scan/ScanOutcome.hpp"
#include "SablemereCore/Scan/ScanProgress.hpp"

class QTimer;

namespace sablemere {
class FileScanner;
class ScanCoordinator;
class ScanPreview;
}

namespace ferrowind {

/// The one running scan as the model sees it. It polls the engine four times a second for progress and
/// the live preview, notices stalls, and hands the outcome to the model. GUI thread only.
class ScanRun final : public QObject {
    Q_OBJECT

public:
    using PreviewHandler = std::function<void(ScanRun* run, bool isFirst)>;
    using FinishedHandler = std::function<void(ScanRun* run, const sablemere::ScanOutcome& outcome)>;

    /// The item count last seen to change, and when (monotonic seconds).
    struct StallWatch {
        std::int64_t itemCount = 0;
        double lastChange = 0;
    };

    static constexpr int pollMilliseconds = 250;
    static constexpr double stallSeconds = 10;

    ScanRun(sablemere::Date startedAt, std::optional<sablemere::VolumeCapacity> volumeCapacity,
            std::shared_ptr<sablemere::ScanCoordinator> coordinator, std::string home, std::string rootPath,
            Profiling::MonotonicClock clock = nullptr, QObject* parent = nullptr);
    ~ScanRun() override;

    sablemere::Date startedAt() const { return startedAt_; }
    /// The scanned volume's figures; absent for a folder.
    const std::optional<sablemere::VolumeCapacity>& volumeCapacity() const { return volumeCapacity_; }

    bool isStopping() const { return isStopping_; }
    void setStopping(bool stopping);
    bool isWaitingForPreviousScan() const { return isWaitingForPreviousScan_; }
    const sablemere::ScanProgress::Snapshot& progress() const { return progress_; }
    /// Whole seconds without new items, once that lasted at least 10 seconds.
    std::optional<std::int64_t> secondsWithoutProgress() const { return secondsWithoutProgress_; }
    const std::shared_ptr<const sablemere::ScanPreview>& preview() const { return preview_; }
    const sablemere::InaccessibleSummary& previewInaccessible() const { return previewInaccessible_; }

    /// Told after each new preview; installed by the model.
    PreviewHandler previewHandler;
    /// Told once with the outcome; installed by the model.
    FinishedHandler finishedHandler;

    /// Submits the scanner to the coordinator and starts polling.
    void start(std::shared_ptr<sablemere::FileScanner> scanner);
    /// One poll step; the poll timer calls it, and tests do.
    void tick();
    void checkStall();
    void finish(const sablemere::ScanOutcome& outcome);
    /// Stops polling and silences both handlers: nothing of this run reaches the model any more.
    void detach();
    bool isPolling() const;

signals:
    void isStoppingChanged();
    void isWaitingForPreviousScanChanged();
    void progressChanged();
    void secondsWithoutProgressChanged();
    void previewChanged();
    void previewInaccessibleChanged();

private:
    void setWaitingForPreviousScan(bool waiting);

    const sablemere::Date startedAt_;
    const std::optional<sablemere::VolumeCapacity> volumeCapacity_;
    bool isStopping_ = false;
    bool isWaitingForPreviousScan_ = false;
    sablemere::ScanProgress::Snapshot progress_;
    std::optional<std::int64_t> secondsWithoutProgress_;
    std::shared_ptr<const sablemere::ScanPreview> preview_;
    sablemere::InaccessibleSummary previewInaccessible_;
    const std::shared_ptr<sablemere::ScanCoordinator> coordinator_;
    const std::string home_;
    std::size_t previewInaccessibleCount_ = 0;
    Profiling::MonotonicClock clock_;
    StallWatch stallWatch_;
    bool finished_ = false;
    bool detached_ = false;
    QTimer* pollTimer_ = nullptr;  // a child: deleted with the run
};

}  // namespace ferrowind
