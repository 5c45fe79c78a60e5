// Asking for access: the explanation before the confirming panel, the confirmation before a scan that the
// system would interrupt with privacy questions, and forgetting what was remembered. Only a system that
// confines the application asks; elsewhere every disk reads at once.
#include "Ferrowind/Model/AppModel.hpp"

#include "Ferrowind/Shell/PanelLayout.hpp"
#include "Ferrowind/Platform/LocalizedText.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/AccessExplanations.hpp"
#include "Ferrowind/Sources/DiskAccessStore.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/PrivacyPromptHistory.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/InaccessibleArea.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

// Access is asked for in two steps. explainAccess and requestHomeFolderAccess go straight to the
// open panel when the standard defaults already list the explanation; otherwise they store a
// pending confirmation and an access request, and resolvePendingConfirmation later consumes the
// confirmation, records the explanation and runs the panel. Scans have a similar hold:
// runAfterPrivacyCheck parks one in pendingScan_ behind an alert, and cancelPendingScan drops it.
// The forget methods clear the disks' stores first and the explanations after, so a failed removal
// leaves the explanations as they were.
AccessExplanations AppModel::accessExplanations() const { return AccessExplanations(*environment_.standardDefaults); }

PrivacyPromptHistory AppModel::privacyPrompts() const {
    return PrivacyPromptHistory(*environment_.standardDefaults, PrivacyPromptHistory::currentIdentity());
}

void AppModel::explainAccess(const VolumeEntry& volume) {
    sablemere::assertMainThread("AppModel::explainAccess");
    // Unconfined, there is nothing to confirm: every disk reads at once.
    if (!disks_->isSandboxed()) {
        openVolume(volume);
        return;
    }
    if (accessExplanations().explained().contains(AccessExplanations::entry(volume))) {
        requestVolumeInPanel(volume);
        return;
    }
    setPendingConfirmation(PendingConfirmation::volume(volume));
    const std::string disk = volume.url.fileSystemPath();
    const std::string home = homeDirectory().fileSystemPath();
    // The added slash keeps the match on whole path components: a disk at /Volumes/Data holds
    // /Volumes/Data/me but not /Volumes/Data2/me. The root is compared as it stands, because "//"
    // would match no ordinary home path.
    const bool holdsHome = volume.isStartupVolume || home.starts_with(disk == "/" ? disk : disk + "/");
    AccessRequest request;
    request.title = localized("Allow Ferrowind to read \u201C%1\u201D", {volume.name});
    request.place = "\u201C" + volume.name + "\u201D";
    request.mayAskAboutProtectedData = environment_.systemAsksAboutUserFolders && holdsHome;
    // Remembered access is keyed by the volume's UUID, the same key forgetVolumeAccess removes, so
    // a volume without one is announced as not remembered.
    request.isRemembered = volume.volumeUUID.has_value();
    setAccessRequest(std::move(request));
}

void AppModel::requestHomeFolderAccess() {
    sablemere::assertMainThread("AppModel::requestHomeFolderAccess");
    const std::string home = sablemere::ScopeResolver::canonicalPath(homeDirectory().fileSystemPath());
    // Tried before any question, so a home folder that can already be read opens without an
    // explanation or a panel.
    if (openFolderIfReadable(home, false)) return;
    // Unconfined, only a home folder that is not there fails to open, and no confirmation would change that.
    if (!disks_->isSandboxed()) return;
    if (accessExplanations().explained().contains(std::string(AccessExplanations::home))) {
        requestHomeFolderInPanel();
        return;
    }
    setPendingConfirmation(PendingConfirmation::homeFolder());
    AccessRequest request;
    request.title = localized("Allow Ferrowind to read your home folder");
    request.place = localized("your home folder");
    request.mayAskAboutProtectedData = environment_.systemAsksAboutUserFolders;
    request.isRemembered = false;
    setAccessRequest(std::move(request));
}

void AppModel::resolvePendingConfirmation() {
    sablemere::assertMainThread("AppModel::resolvePendingConfirmation");
    if (!pendingConfirmation_) return;
    // Copied before the member is cleared: the entry that volumeEntry() points to is still used
    // for the panel below.
    const PendingConfirmation confirmation = *pendingConfirmation_;
    setPendingConfirmation(std::nullopt);
    const AccessExplanations explanations = accessExplanations();
    std::set<std::string> explained = explanations.explained();
    if (const VolumeEntry* volume = confirmation.volumeEntry()) {
        explained.insert(AccessExplanations::entry(*volume));
        // Saved before the panel runs, so the explanation counts as given even if the panel is
        // then cancelled; the next request for this disk goes directly to the panel.
        explanations.save(explained);
        requestVolumeInPanel(*volume);
        return;
    }
    explained.insert(std::string(AccessExplanations::home));
    explanations.save(explained);
    requestHomeFolderInPanel();
}

void AppModel::requestVolumeInPanel(const VolumeEntry& volume) {
    sablemere::assertMainThread("AppModel::requestVolumeInPanel");
    runOpenPanelThenOpen(
        OpenPanelRequest{volume.url, localized("Click Scan to let Ferrowind read \u201C%1\u201D.", {volume.name}), true});
}

void AppModel::requestHomeFolderInPanel() {
    sablemere::assertMainThread("AppModel::requestHomeFolderInPanel");
    runOpenPanelThenOpen(
        OpenPanelRequest{homeDirectory(), localized("Click Scan to let Ferrowind read your home folder."), true});
}

void AppModel::runAfterPrivacyCheck(PendingScan pending, std::shared_ptr<ScanSource> source) {
    sablemere::assertMainThread("AppModel::runAfterPrivacyCheck");
    // Linux asks nothing before a folder is read: the scan runs at once.
    if (!environment_.systemAsksAboutUserFolders || !source || !sourceReadsHome(*source)) {
        runPendingScan(std::move(pending));
        return;
    }
    const PrivacyPromptHistory prompts = privacyPrompts();
    bool allKnown = true;
    // One area without a recorded outcome is enough to hold the scan: with all but one known,
    // allKnown ends false and the alert is shown.
    for (const auto area : sablemere::userFolderAreas) allKnown = allKnown && prompts.outcome(area).has_value();
    if (allKnown) {
        runPendingScan(std::move(pending));
        return;
    }
    // The whole scan is moved into the model, source included, and waits there while the alert is
    // open.
    setPendingScan(std::move(pending));
    setAlert(AppAlert::make(
        localized("macOS will ask about Desktop, Documents and Downloads"),
        localized("This scan uses the confirmation Ferrowind remembered, and with it macOS asks whether Ferrowind may "
                  "read Desktop, Documents and Downloads. Click Allow to include their sizes. If you don't, the scan "
                  "goes on without them, and Ferrowind shows what it couldn't read."),
        AppAlert::Action::continueScan));
}

void AppModel::cancelPendingScan() {
    sablemere::assertMainThread("AppModel::cancelPendingScan");
    // The saved snapshot read for the opening is not needed any more.
    storedRead_.reset();
    if (!pendingScan_) return;
    // An opening holds a source whose access has to be ended here, while the pointer into
    // pendingScan_ is still valid; the next statement clears it.
    if (const auto* opening = std::get_if<Opening>(&pendingScan_->scan)) opening->source->stopAccessing();
    setPendingScan(std::nullopt);
}

void AppModel::recordPrivacyPrompts(const sablemere::InaccessibleSummary& summary) { privacyPrompts().record(summary); }

void AppModel::forgetVolumeAccess(const VolumeEntry& volume) {
    sablemere::assertMainThread("AppModel::forgetVolumeAccess");
    if (volume.volumeUUID) {
        // The store returns a failure text, or nothing on success. Leaving here on failure keeps
        // both the explanation and the shown result, in line with access that is still remembered.
        if (const auto failure = disks_->volumeStore().forget(*volume.volumeUUID)) return tellAccessNotForgotten(*failure);
        disks_->reloadRemembered();
    }
    const AccessExplanations explanations = accessExplanations();
    std::set<std::string> explained = explanations.explained();
    // With the entry gone, the next explainAccess for this disk shows the explanation again
    // instead of going directly to the panel.
    explained.erase(AccessExplanations::entry(volume));
    explanations.save(explained);
    // The shown result closes only if it comes from this disk and its coverage is complete; one
    // with partial coverage stays open.
    if (source_ && source_->disk().url.fileSystemPath() == volume.url.fileSystemPath() &&
        source_->coverage().isComplete()) {
        closeResult();
    }
}

void AppModel::tellAccessNotForgotten(const std::string& failure) {
    // The disks keep their remembered places in the standard store, which need not be the model's preferences.
    setAlert(AppAlert::notSaved(localized("remembered access"), disks_->volumeStore().defaults().file().string(),
                                homeDirectory().fileSystemPath(), failure));
}

void AppModel::forgetAllAccess() {
    sablemere::assertMainThread("AppModel::forgetAllAccess");
    // The folders are not tried once the disks failed: the same file would refuse them too.
    auto failure = disks_->volumeStore().forgetAll();
    if (!failure) failure = disks_->folderStore().forgetAll();
    // Reloaded even after a failure, since the disks may already have been forgotten when the
    // folders failed.
    disks_->reloadRemembered();
    if (failure) return tellAccessNotForgotten(*failure);
    const AccessExplanations explanations = accessExplanations();
    std::set<std::string> kept;
    for (const std::string& entry : explanations.explained()) {
        // Only the entries for volumes are dropped; an entry without that prefix survives, and its
        // explanation is not shown again.
        if (!entry.starts_with("volume:")) kept.insert(entry);
    }
    explanations.save(kept);
    cancelPendingScan();
    closeResult();
}

void AppModel::showDiskList() {
    sablemere::assertMainThread("AppModel::showDiskList");
    if (!source_) return;
    panels_->setHovering(PanelLayout::Side::sidebar, false);
    setShowsDiskList(true);
}

}  // namespace ferrowind
