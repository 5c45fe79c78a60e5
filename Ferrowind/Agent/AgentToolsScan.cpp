#include "Ferrowind/Agent/AgentTools.hpp"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/Navigator.hpp"
#include "Ferrowind/Model/ScanRun.hpp"
#include "Ferrowind/Sources/DiskAccess.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "Ferrowind/Sources/VolumeEntry.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {

using sablemere::AgentResult;
using sablemere::JSONValue;

AgentTools::Opening AgentTools::Opening::throughModel() {
    Opening opening;
    opening.openFolderIfReadable = [](AppModel& model, const std::string& path, bool onlyThisFolder) {
        return model.openFolderIfReadable(path, onlyThisFolder);
    };
    opening.openVolume = [](AppModel& model, const VolumeEntry& volume) { model.openVolume(volume); };
    opening.openDisk = [](AppModel& model, DiskAccess access, std::optional<std::string> folder, bool compact) {
        model.openDisk(std::move(access), std::move(folder), compact);
    };
    opening.rescan = [](AppModel& model) { model.rescan(); };
    return opening;
}

namespace {

/// Whether the source reads the place at `path` in full.
bool coversPlace(const AppModel& model, const ScanSource& source, const std::string& path) {
    const auto volume = model.disks().volumeContaining(path);
    if (!volume || volume->url.fileSystemPath() != source.disk().url.fileSystemPath()) return false;
    const auto relative = Disks::relativePath(path, source.disk());
    return relative && source.coverage().covers(*relative);
}

}  // namespace

AgentResult AgentTools::scan(const Arguments& arguments) {
    sablemere::assertMainThread("AgentTools::scan");
    if (!model_) return modelGoneAnswer();
    AppModel& model = *model_;
    const auto found = arguments.find("path");
    const auto path = resolvePath(found == arguments.end() ? nullptr : &found->second);
    if (!path) return AgentResult::failure("INVALID_PATH", "Give an absolute path, or one that starts with ~/.");
    const std::string shown = placeText(*path);

    // Permissions decide first, whatever is on screen: a place the user may not read is no place Ferrowind
    // shows or scans for the agent, even when an earlier result (made before its mode changed, or by a scan
    // that read more than this user may) holds it. The model holds every disk as readable where no
    // application is confined, so opening by what it believes it holds would start a scan bound to fail, or
    // show an old snapshot. A place that is not there at all is looked for on screen first: the tree of the
    // scan under way may hold it.
    struct stat status {};
    bool isThere = true;
    if (::lstat(sablemere::diskBytes(*path).c_str(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return noAccess(*path);
        isThere = false;
    } else {
        const bool readable = environment_.mayRead ? environment_.mayRead(*path) : Environment::mayReadOnDisk(*path);
        if (!readable) return noAccess(*path);
    }

    // An opening still reading its saved snapshot is the scan under way: the tree on screen is the one it
    // replaces, so the place asked for is looked for in the opening's coverage instead.
    if (const ScanSource* reading = model.storedReadingSource()) {
        if (coversPlace(model, *reading, *path)) {
            return AgentResult::failure("SCAN_IN_PROGRESS", shown + " is part of the scan that is still running. Run wait.");
        }
        return AgentResult::failure("SCAN_IN_PROGRESS",
                                    "Ferrowind is still scanning \u201c" + nameText(reading->displayName()) +
                                        "\u201d. Run wait first.");
    }
    if (const auto tree = model.tree()) {
        const auto node = tree->node(*path, treeMatch(*path));
        // A result of some folders holds their ancestors too, as the way down to them: a place that the
        // result did not read in full is no part of it.
        if (node && tree->kind(*node) != sablemere::NodeKind::mountPoint &&
            tree->coverage().covers(tree->relativePath(*node))) {
            const ResultState* result = model.resultState();
            const bool fromSnapshot = result != nullptr && result->isFromSnapshot;
            if (model.scan() != nullptr) {
                return AgentResult::failure("SCAN_IN_PROGRESS",
                                            shown + " is part of the scan that is still running. Run wait.");
            }
            // A saved snapshot is no scan of the place: opening it again below starts one.
            if (!fromSnapshot) {
                if (sablemere::isFolderLike(tree->kind(*node))) {
                    model.closeFolderSearch();
                    model.navigator().open(*node);
                }
                AgentResult done;
                done.text = shown + " is already in the scan result, and Ferrowind shows it. Run summary.";
                done.structured = JSONValue::fromPairs({{"state", "done"}, {"path", *path}});
                return done;
            }
        }
    }
    if (model.scan() != nullptr) {
        const std::string name = model.source() ? model.source()->displayName() : std::string();
        return AgentResult::failure("SCAN_IN_PROGRESS", "Ferrowind is still scanning \u201c" + nameText(name) + "\u201d. Run wait first.");
    }

    if (!isThere) return AgentResult::failure("INVALID_PATH", "Nothing is at " + nameText(*path) + ".");

    if (opening_.openFolderIfReadable(model, *path, true)) return scanStarted(*path);
    for (const VolumeEntry& volume : model.disks().volumes()) {
        if (volume.url.fileSystemPath() != *path) continue;
        if (model.disks().hasWholeDiskAccess(volume)) {
            opening_.openVolume(model, volume);
            return scanStarted(*path);
        }
        break;
    }

    const auto url = sablemere::FileURL::directory(*path);
    const auto& environment = model.environment().sources;
    const std::string name = displayName(*path, environment);
    const auto scope = sablemere::ScopeResolver::resolve(url, environment.mountLookup());
    if (!scope) {
        model.setAlert(AppAlert::scopeError(scope.error(), name));
        return scanStarted(*path);
    }
    const std::string canonical = sablemere::ScopeResolver::canonicalPath(url.fileSystemPath());
    const auto volume = model.disks().volumeFor(canonical);
    if (!volume) {
        model.setAlert(AppAlert::scopeError(sablemere::ScopeError::unreachable(), name));
        return scanStarted(*path);
    }
    DiskAccess access =
        model.disks().access(*volume, ScanSource::Access{url, false, ScanSource::Origin::agent}, false);
    const auto relative = Disks::relativePath(canonical, *volume);
    std::optional<std::string> folder;
    if (relative && !relative->empty()) folder = url.fileSystemPath();
    opening_.openDisk(model, std::move(access), std::move(folder), false);
    return scanStarted(*path);
}

std::optional<AgentResult> AgentTools::unreadableRoots(const ScanSource& source) const {
    // The places the scan starts from: it fails only when it can list none of them, and so is refused here
    // only then, as scan refuses a place it cannot read.
    const std::vector<std::string> places = source.startPlaces();
    std::optional<std::string> unreadable;
    for (const std::string& place : places) {
        const std::string path = sablemere::ScopeResolver::canonicalPath(place);
        struct stat status {};
        if (::lstat(sablemere::diskBytes(path).c_str(), &status) != 0) {
            if ((errno != ENOENT && errno != ENOTDIR) && !unreadable) unreadable = path;
            continue;
        }
        if (environment_.mayRead ? environment_.mayRead(path) : Environment::mayReadOnDisk(path)) return std::nullopt;
        if (!unreadable) unreadable = path;
    }
    if (unreadable) return noAccess(*unreadable);
    if (places.empty()) return std::nullopt;
    return AgentResult::failure("INVALID_PATH", "Nothing is at " + nameText(sablemere::ScopeResolver::canonicalPath(places.front())) +
                                                    " any more, so it cannot be rescanned.");
}

void AgentTools::rescanStoredResult() {
    if (!model_) return;
    AppModel& model = *model_;
    if (model.alert() || model.isScanUnderWay()) return;
    const ResultState* result = model.resultState();
    // Opening showed the day's saved snapshot instead of scanning; the agent asked for a scan.
    if (result != nullptr && result->isFromSnapshot) opening_.rescan(model);
}

AgentResult AgentTools::scanStarted(const std::string& path) {
    AppModel& model = *model_;
    // Until the opening's saved snapshot is read, the result on screen is the one it replaces: whether the
    // snapshot is shown instead of a scan is known only once the read ends.
    const QPointer<AgentTools> self(this);
    if (!model.afterStoredRead([self] {
            if (self) self->rescanStoredResult();
        })) {
        rescanStoredResult();
    }
    AgentResult answer;
    if (const auto& alert = model.alert()) {
        answer.text = waitingForUserText(alert->title, " before it scans") + " Run wait.";
        answer.structured = JSONValue::fromPairs({{"state", "waiting_for_user"}, {"path", path}});
    } else {
        answer.text = "Scanning " + placeText(path) + ". Run wait, then summary.";
        answer.structured = JSONValue::fromPairs({{"state", "scanning"}, {"path", path}});
    }
    return answer;
}

struct AgentTools::WaitState {
    std::int64_t seconds = 60;
    std::chrono::steady_clock::time_point deadline;
    Completion completion;
};

void AgentTools::wait(const Arguments& arguments, Completion completion) {
    sablemere::assertMainThread("AgentTools::wait");
    auto state = std::make_shared<WaitState>();
    if (const auto found = arguments.find("timeout_s"); found != arguments.end()) {
        if (const auto value = found->second.intValue()) state->seconds = std::clamp<std::int64_t>(*value, 1, 600);
    }
    state->deadline = environment_.steadyNow() + std::chrono::seconds(state->seconds);
    state->completion = std::move(completion);
    poll(std::move(state));
}

void AgentTools::poll(std::shared_ptr<WaitState> state) {
    if (!model_) return state->completion(modelGoneAnswer());
    const AppModel& model = *model_;
    // An opening that reads its saved snapshot is waited for as a scan: it ends in one, or in the result.
    const bool scanning = model.isScanUnderWay();
    if (scanning && !model.alert() && environment_.steadyNow() < state->deadline) {
        // The timer belongs to the engine: an engine that goes (at quit) takes the pending poll with it.
        environment_.after(waitPollInterval, this, [this, state] { poll(state); });
        return;
    }
    AgentResult result = status();
    if (model.isReadingStoredSnapshot() && !model.alert()) {
        result.text = "Ferrowind is still reading the saved snapshot after " + std::to_string(state->seconds) +
                      " s; run wait again.\n" + result.text;
    } else if (scanning && !model.alert()) {
        result.text = "The scan is still running after " + std::to_string(state->seconds) +
                      " s; run wait again. summary already works on what has been found.\n" + result.text;
    } else if (result.structured && result.structured->member("state") != nullptr &&
               *result.structured->member("state") == JSONValue("failed")) {
        // The scan waited for did not read its place: a script that goes on to summary would read nothing
        // of it, or an earlier result, so the wait fails as the scan did.
        result.text = "SCAN_FAILED: " + result.text;
        if (auto* object = result.structured->objectValue()) {
            JSONValue::Object failed = *object;
            failed.insert_or_assign("error", JSONValue("SCAN_FAILED"));
            result.structured = JSONValue(std::move(failed));
        }
        result.isError = true;
    }
    state->completion(std::move(result));
}

AgentResult AgentTools::rescan() {
    sablemere::assertMainThread("AgentTools::rescan");
    if (!model_) return modelGoneAnswer();
    AppModel& model = *model_;
    if (!model.source() || model.resultState() == nullptr) {
        return AgentResult::failure("NOT_SCANNED", "Nothing is scanned yet, so there is nothing to rescan.");
    }
    if (model.isScanUnderWay()) return AgentResult::failure("SCAN_IN_PROGRESS", "A scan is already running. Run wait.");
    if (auto refused = unreadableRoots(*model.source())) return std::move(*refused);
    opening_.rescan(model);
    AgentResult answer;
    if (const auto& alert = model.alert()) {
        answer.text = waitingForUserText(alert->title, " before it rescans") + " Run wait.";
        answer.structured = JSONValue::fromPairs({{"state", "waiting_for_user"}});
    } else {
        const ScanSource& source = *model.source();
        answer.text = "Rescanning " +
                      scannedPlacesText(source.displayName(),
                                        source.coverage().isComplete() ? std::vector<std::string>{} : source.startPlaces()) +
                      ". Run wait, then summary: it reports the size before the rescan.";
        answer.structured = JSONValue::fromPairs({{"state", "scanning"}});
    }
    return answer;
}

}  // namespace ferrowind
