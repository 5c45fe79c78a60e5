/*
 * Runs a pass over the daily disks, one scan at a time, and answers whoever asked for it.
 * scanDisks creates the pass and its list, continuePass picks the next disk that is due, startScan
 * launches its scanner, and scanEnded has the snapshot stored and returns to continuePass until
 * the list is used up. Outcomes come back through queued calls, so the pass may have ended or been
 * replaced meanwhile; its id is compared before work goes on.
 */
#include "Ferrowind/MenuBar/DailyScansPass.hpp"

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Sources/PrivacyPromptHistory.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/ScanOutcome.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"
#include "SablemereCore/Scan/InaccessibleArea.hpp"

#include <QCoreApplication>
#include <QTimer>

namespace ferrowind {
namespace {

void logDebug(std::string_view message) {
    sablemere::log(sablemere::LogCategory::dailyScans, sablemere::LogLevel::debug, message);
}

}  // namespace

void DailyScans::scanDisks(bool manual, std::function<bool()> shouldDefer, std::function<void(PassResult)> completion) {
    sablemere::assertMainThread("DailyScans::scanDisks");
    if (pass_) {
        // A caller that joins has its own manual and shouldDefer dropped; the running pass keeps
        // those it began with.
        pass_->waiters.push_back(std::move(completion));
        return;
    }
    pass_ = std::make_unique<Pass>();
    pass_->id = nextPassID_++;
    pass_->manual = manual;
    pass_->shouldDefer = shouldDefer ? std::move(shouldDefer) : [] { return false; };
    pass_->waiters.push_back(std::move(completion));

    if (!isEnabled_ || !model_) {
        endPass(PassResult::finished);
        return;
    }
    if (isLowPowerOrHot && isLowPowerOrHot()) {
        logDebug("deferred, low power or hot");
        endPass(PassResult::deferred);
        return;
    }
    model_->disks().refresh();
    model_->reloadVolumeTimelines();
    model_->reloadFolderItems();
    // Taken once, so a pass that runs past midnight judges each disk by the day it began.
    pass_->now = model_->now();
    pass_->volumes = dailyVolumes();
    continuePass();
}

void DailyScans::continuePass() {
    while (pass_ && pass_->next < pass_->volumes.size()) {
        // The index moves on before the checks, so a skipped or failed disk is not tried again in
        // this pass.
        const VolumeEntry disk = pass_->volumes[pass_->next++];
        if (!model_) break;
        if (!pass_->manual && wasScannedToday(disk, pass_->now)) continue;
        if (waitsForUser(disk)) {
            logDebug("skipped a disk, macOS would ask about home folders");
            continue;
        }
        // An opening that still reads its saved snapshot scans next, as much as a scan that runs.
        if (model_->isScanUnderWay() || pass_->cancelled || pass_->shouldDefer()) {
            endPass(PassResult::deferred);
            return;
        }
        DiskAccess access = model_->disks().access(disk, std::nullopt, false);
        std::optional<sablemere::ScanScope> scope;
        if (access.coverage.isComplete()) {
            auto resolved = sablemere::ScopeResolver::resolve(disk.url, model_->environment().sources.mountLookup());
            if (resolved) scope = *resolved;
        }
        if (!scope) {
            // Access may have been started although no scan follows; with no ScanSource to end it,
            // the started entries are stopped here.
            AccessScope& accessScope = *model_->environment().sources.accessScope;
            for (const auto& entry : access.access) {
                if (entry.isStarted) accessScope.stop(entry.url.fileSystemPath());
            }
            continue;
        }
        pass_->source = ScanSource::make(disk, *scope, sablemere::ScanCoverage::whole(), access.rememberedVolumeUUID,
                                         std::set<std::string>{}, access.access, model_->environment().sources);
        startScan(disk);
        return;
    }
    if (!pass_) return;
    refresh();
    endPass(PassResult::finished);
}

void DailyScans::startScan(const VolumeEntry& disk) {
    setScanningName(disk.name);
    auto scanner = makeScanner(pass_->source->scope().scanRoot, sablemere::ScanCoverage::whole());
    pass_->scanner = scanner;
    watcher_->start();
    const QPointer<DailyScans> self(this);
    const std::uint64_t passID = pass_->id;
    // The outcome comes on the scanner's thread; it is dropped when this object or its pass is gone.
    scanner->start([self, passID](sablemere::ScanOutcome outcome) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, passID, outcome = std::move(outcome)]() mutable {
                if (self && self->pass_ && self->pass_->id == passID) self->scanEnded(std::move(outcome));
            },
            Qt::QueuedConnection);
    });
}

void DailyScans::checkRunningScan() {
    // Without a scanner the pass is between scans, where continuePass makes these checks before
    // the next disk.
    if (!pass_ || !pass_->scanner) return;
    if (!model_ || pass_->shouldDefer() || !isEnabled_ || model_->isScanUnderWay()) pass_->scanner->cancel();
}

void DailyScans::cancelPass() {
    if (!pass_) return;
    // The flag covers the time while a snapshot is being stored, when there is no scanner to
    // cancel.
    pass_->cancelled = true;
    if (pass_->scanner) pass_->scanner->cancel();
}

void DailyScans::scanEnded(sablemere::ScanOutcome outcome) {
    watcher_->stop();
    setScanningName(std::nullopt);
    pass_->scanner.reset();
    // Taken out of the pass so that the access can still be ended after the pass is gone.
    std::shared_ptr<ScanSource> source = std::move(pass_->source);
    if (outcome.isStopped()) {
        source->stopAccessing();
        endPass(PassResult::deferred);
        return;
    }
    if (outcome.isCompleted() && outcome.tree && model_) {
        const QPointer<DailyScans> self(this);
        const std::uint64_t passID = pass_->id;
        model_->storeDailySnapshot(outcome.tree, outcome.content, source, [self, passID, source] {
            // Comes before the check, so access ends even when this object or its pass no longer
            // exists.
            source->stopAccessing();
            if (self && self->pass_ && self->pass_->id == passID) self->continuePass();
        });
        return;
    }
    // A scan that failed or gave no tree costs only this disk; the pass goes on.
    source->stopAccessing();
    continuePass();
}

void DailyScans::endPass(PassResult result) {
    watcher_->stop();
    if (!pass_) return;
    // The pass is cleared before a waiter runs, so a waiter that calls scanDisks starts a new pass
    // and does not join the one that is ending.
    auto waiters = std::move(pass_->waiters);
    pass_.reset();
    for (auto& waiter : waiters) {
        if (waiter) waiter(result);
    }
}

bool DailyScans::wasScannedToday(const VolumeEntry& disk, sablemere::Date now) const {
    const auto& store = model_ ? model_->history() : nullptr;
    if (!store) return false;
    const auto readings = store->volumeMeasurements(disk.historyKey());
    // The last scanned reading in the list decides. Calendar days count, not hours: a scan at
    // 23:50 leaves the disk due again at 00:10.
    for (auto reading = readings.rbegin(); reading != readings.rend(); ++reading) {
        if (!reading->scanned) continue;
        const auto& calendar = model_->environment().calendar;
        return calendar.dayNumber(reading->date) == calendar.dayNumber(now);
    }
    return false;
}

bool DailyScans::waitsForUser(const VolumeEntry& disk) const {
    // Only a system that asks before Desktop, Documents and Downloads are read holds such a disk back.
    if (!model_ || !model_->environment().systemAsksAboutUserFolders) return false;
    const std::string home = model_->homeDirectory().fileSystemPath();
    const std::string diskPath = disk.url.fileSystemPath();
    // Only the disk that holds the home folder can wait. The added slash keeps /Volumes/Data from
    // matching a home under /Volumes/Data2, and the root is tested apart because it would become
    // two slashes.
    if (diskPath != "/" && !home.starts_with(diskPath + "/")) return false;
    const PrivacyPromptHistory prompts = model_->privacyPrompts();
    for (const auto area : sablemere::userFolderAreas) {
        // One area without a recorded outcome is enough to hold the disk back.
        if (!prompts.outcome(area)) return true;
    }
    return false;
}

}  // namespace ferrowind
