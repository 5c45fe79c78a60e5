/*
 * Makes the colour map of the tree on screen for the current colour mode, shows it, and caches one
 * map per mode until another tree comes. applyColorMode shows a cached map at once or has a worker
 * build the content map and, from it, the colour map. The owner mode also runs startOwnerTask,
 * whose stages make a layout, an owner index and then the map. colorMap hands a map to a caller
 * without showing it, after waiting for the task that may already be making it. The model's state
 * is changed on its own thread; workers get copies, and their results count only while the tree is
 * still the same.
 */
#include <utility>

#include <QCoreApplication>
#include <QFuture>

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Model/PreferenceWrites.hpp"
#include "Ferrowind/Model/TreeIdentity.hpp"
#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Maps/RestBuckets.hpp"
#include "SablemereCore/Owners/OwnerIndex.hpp"
#include "SablemereCore/Owners/OwnerMap.hpp"
#include "SablemereCore/Owners/PlaceOwner.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using Tree = std::shared_ptr<const sablemere::ScanTree>;
using Map = std::shared_ptr<const sablemere::ColorMap>;
using Content = std::shared_ptr<const sablemere::ContentMap>;

// Tells a pointer that holds nothing from one whose tree has been freed: the freed one keeps its
// owner and so orders differently from a default pointer. expired() would be true for both.
bool isEmpty(const std::weak_ptr<const sablemere::ScanTree>& tree) {
    const std::weak_ptr<const sablemere::ScanTree> none;
    return !tree.owner_before(none) && !none.owner_before(tree);
}

/// The same tree object, or no tree on both sides.
bool isSame(const std::weak_ptr<const sablemere::ScanTree>& held, const Tree& tree) {
    // With no new tree, a held tree that has since been freed still counts as a change, so
    // applyColorMode clears the maps made for it.
    return tree ? isSameTree(held, tree) : isEmpty(held);
}

/// Read access started for the owner build, stopped once when the last stage of the build lets go of it,
/// whichever way the build ends and on whichever thread.
class AccessGuard {
public:
    // Takes paths whose access has already been started; the guard itself starts none.
    AccessGuard(std::shared_ptr<AccessScope> scope, std::vector<std::string> paths)
        : scope_(std::move(scope)), paths_(std::move(paths)) {}
    // A copy would stop every path a second time.
    AccessGuard(const AccessGuard&) = delete;
    AccessGuard& operator=(const AccessGuard&) = delete;
    ~AccessGuard() { release(); }

    void release() {
        if (scope_) {
            for (const auto& path : paths_) scope_->stop(path);
        }
        // Makes a second call do nothing: the last stage releases by hand, and the destructor runs
        // later.
        scope_ = nullptr;
    }

private:
    std::shared_ptr<AccessScope> scope_;
    std::vector<std::string> paths_;
};

// Both members are null when the worker was stopped before it finished; the completion tests
// `content` for that.
struct ContentResult {
    Content content;
    Map map;
};

}  // namespace

/// A content or owner task: cancelled by the model, ended by its last stage; callers of `colorMap(for:)`
/// wait for its end.
struct AppModel::ColorTask {
    // Set for content tasks only. An owner build has no handle here and is dropped through
    // `cancelled`.
    WorkHandle work;
    bool cancelled = false;
    bool ended = false;
    std::vector<std::function<void()>> waiters;

    /// Runs `next` on the model's thread after the task has ended (at once, queued, when it has).
    void whenEnded(AppModel* model, std::function<void()> next) {
        if (ended) {
            QMetaObject::invokeMethod(model, std::move(next), Qt::QueuedConnection);
        } else {
            waiters.push_back(std::move(next));
        }
    }
    void end(AppModel* model) {
        // Lets cancel and a completion both end the same task while each waiter is still queued
        // only once.
        if (ended) return;
        ended = true;
        // Queued: a task ends inside the model's own operations, which the waiters must not interleave.
        for (auto& waiter : std::exchange(waiters, {})) {
            QMetaObject::invokeMethod(model, std::move(waiter), Qt::QueuedConnection);
        }
    }
    // Ends the task without waiting for the worker to notice the stop, so waiters go on and check
    // for themselves what the model holds by then.
    void cancel(AppModel* model) {
        cancelled = true;
        work.cancel();
        end(model);
    }
};

// Expects colorMode_ to hold the new mode already; `old` only serves to detect that nothing
// changed.
void AppModel::colorModeDidChange(sablemere::ColorMode old) {
    if (colorMode_ == old) return;
    // Written off the GUI thread: the settings file is synced to the disk, and the window changes its
    // colours at once.
    preferenceWrites_->set("colorMode", std::string(sablemere::rawValue(colorMode_)));
    if (detailHover_ && detailHover_->is<HoverTarget::Category>()) setDetailHover(std::nullopt);
    applyColorMode(tree(), false);
}

// `keepsShown` leaves the map and content now on screen in place until the new ones are ready. It
// has no effect without a tree, when everything is cleared.
void AppModel::applyColorMode(std::shared_ptr<const sablemere::ScanTree> tree, bool keepsShown) {
    sablemere::assertMainThread("AppModel::applyColorMode");
    if (contentTask_) {
        contentTask_->cancel(this);
        contentTask_ = nullptr;
    }
    const bool sameTree = isSame(colorTree_, tree);
    if (!sameTree) {
        // Forgetting the owner tree lets startOwnerTask build again, even if this same tree comes
        // back later.
        ownerTree_.reset();
        // The owner build runs to its end; the flag only drops what it brings.
        if (ownerTask_) ownerTask_->cancelled = true;
        colorMaps_.clear();
        colorTree_ = tree;
    }
    if (!tree) {
        setContent(nullptr);
        contentTree_.reset();
        setColorMap(nullptr);
        return;
    }
    if (!keepsShown) {
        // Content does not depend on the colour mode, so for the same tree it stays and only the
        // map is taken down.
        if (!sameTree) {
            setContent(nullptr);
            contentTree_.reset();
        }
        setColorMap(nullptr);
    }

    const ResultState* state = resultState();
    const bool resultShowsTree = state != nullptr && state->tree == tree;
    if (resultShowsTree && state->content) {
        setContent(state->content);
        contentTree_ = tree;
    }

    const sablemere::ColorMode mode = colorMode_;
    // Started before the cache is looked at, as the cached owner map may be only the placeholder.
    // Without a cached map the code goes on to build that placeholder below, and the owner task
    // replaces it later.
    if (mode == sablemere::ColorMode::owner) startOwnerTask(tree);
    if (const auto cached = colorMaps_.find(mode); cached != colorMaps_.end()) {
        setColorMap(cached->second);
        return;
    }

    // A content map at hand is reused; one kept on screen from the tree before is not this tree's.
    Content content;
    if (resultShowsTree && state->content) {
        content = state->content;
    } else if (content_ && isSameTree(contentTree_, tree)) {
        content = content_;
    } else {
        // colorMap caches maps without setting content_, so a map of these modes may carry a
        // content map that would otherwise be built again.
        for (const auto carrier : {sablemere::ColorMode::contentType, sablemere::ColorMode::caches}) {
            if (const auto found = colorMaps_.find(carrier); found != colorMaps_.end() && found->second->content()) {
                content = found->second->content();
                break;
            }
        }
    }

    auto task = std::make_shared<ColorTask>();
    const QPointer<AppModel> self(this);
    task->work = BackgroundWork::run<ContentResult>(
        WorkPriority::userInitiated, this,
        std::function<ContentResult(std::stop_token)>(
            [tree, mode, content, rests = tree->rests(), date = now(),
             calendar = environment_.calendar](std::stop_token stop) -> ContentResult {
                if (stop.stop_requested()) return {};
                Content made = content;
                if (!made) {
                    made = rests ? std::make_shared<const sablemere::ContentMap>(*tree, *rests, sablemere::ContentMap::kDefaultThreshold)
                                 : std::make_shared<const sablemere::ContentMap>(*tree, sablemere::ContentMap::kDefaultThreshold);
                }
                // Checked again between the two builds, so that a cancelled task does not start
                // the second.
                if (stop.stop_requested()) return {};
                // No owner maker is passed: in owner mode this yields the placeholder.
                auto map = std::make_shared<const sablemere::ColorMap>(*tree, mode, made, rests.get(), date, calendar,
                                                                       nullptr);
                return ContentResult{std::move(made), std::move(map)};
            }),
        std::function<void(ContentResult)>([self, task, tree, mode](ContentResult result) {
            if (!self) return;
            // Comes before the checks so that waiters are released even when the result is
            // dropped. They are queued, so they run after the map has been cached below.
            task->end(self);
            if (!isSameTree(self->tree(), tree) || self->colorMode_ != mode || !result.content) return;
            self->setContent(result.content);
            self->contentTree_ = tree;
            // Creates an empty entry if the mode has none; it is filled just below.
            auto& cached = self->colorMaps_[mode];
            // A map that came first (the owner map before its placeholder) stays.
            if (!cached) cached = result.map;
            if (self->colorMap_ != cached) self->setColorMap(cached);
        }));
    // Stays set after the task has ended; whenEnded then simply queues its caller.
    contentTask_ = std::move(task);
}

// Runs one build per tree: further calls for the tree in ownerTree_ return at once, whether its
// build is running or done.
void AppModel::startOwnerTask(std::shared_ptr<const sablemere::ScanTree> tree) {
    sablemere::assertMainThread("AppModel::startOwnerTask");
    if (!tree || isSameTree(ownerTree_, tree)) return;
    ownerTree_ = tree;
    // The earlier build still goes through its stages and releases its access, but its map is not
    // kept.
    if (ownerTask_) ownerTask_->cancelled = true;

    // The applications' folders live in the home folder, whatever the tree's own volume.
    std::vector<ScanSource::Access> access;
    if (const auto volume = disks_->volumeFor(homeDirectory().fileSystemPath())) {
        access = disks_->access(*volume, std::nullopt, true).access;
    }
    const std::shared_ptr<AccessScope> scope = environment_.sources.accessScope;
    std::vector<std::string> started;
    for (const auto& entry : access) {
        const std::string path = entry.url.fileSystemPath();
        // Lists only paths with a start to balance: those the disks had already started, and those
        // started here with success. A refused path must not be stopped.
        if (entry.isStarted || (scope && scope->start(path))) started.push_back(path);
    }
    // Shared by the lambdas of all stages, so if the model goes away midway, destroying the last
    // of them stops the access.
    auto guard = std::make_shared<AccessGuard>(scope, std::move(started));

    auto task = std::make_shared<ColorTask>();
    ownerTask_ = task;
    const QPointer<AppModel> self(this);
    // Read once here, so the final map is dated from the start of the build, however long the
    // index takes.
    const sablemere::Date date = now();
    const sablemere::Calendar calendar = environment_.calendar;
    // The layout first, then the index (continued here), then the map; the stages hold the guard.
    BackgroundWork::run<std::shared_ptr<const sablemere::PlaceOwner::Layout>>(
        WorkPriority::utility, this,
        std::function<std::shared_ptr<const sablemere::PlaceOwner::Layout>()>([tree, guard] {
            return std::make_shared<const sablemere::PlaceOwner::Layout>(*tree);
        }),
        std::function<void(std::shared_ptr<const sablemere::PlaceOwner::Layout>)>(
            [self, task, tree, guard, date, calendar](std::shared_ptr<const sablemere::PlaceOwner::Layout> layout) {
                if (!self) return;
                const auto build = [self, task, tree, guard, date, calendar, layout](sablemere::OwnerIndex index) {
                    if (!self) return;
                    BackgroundWork::run<Map>(
                        WorkPriority::utility, self,
                        std::function<Map()>([tree, guard, date, calendar, layout, index = std::move(index)] {
                            const sablemere::OwnerMap::Maker maker(index, layout);
                            return std::make_shared<const sablemere::ColorMap>(*tree, sablemere::ColorMode::owner, nullptr,
                                                                               nullptr, date, calendar, &maker);
                        }),
                        std::function<void(Map)>([self, task, tree, guard](Map map) {
                            if (!self) return;
                            // Stops access now rather than when the last lambda holding the guard
                            // is destroyed.
                            guard->release();
                            // Ends a cancelled build too, or its waiters would never be called.
                            task->end(self);
                            if (task->cancelled || !isSameTree(self->tree(), tree)) return;
                            // Overwrites the placeholder if the content task has cached one.
                            self->colorMaps_[sablemere::ColorMode::owner] = map;
                            if (self->colorMode_ == sablemere::ColorMode::owner) self->setColorMap(map);
                        }));
                };
                // Without a loader the map is still built, from an empty index.
                if (!self->loadOwnerIndex) {
                    build(sablemere::OwnerIndex{});
                    return;
                }
                // Continued through the application object: the model may be gone when the index comes.
                self->loadOwnerIndex().then(QCoreApplication::instance(), build);
            }));
}

// The completion is always called later from the event loop, never inside this call. It gets null
// when there is no tree or the tree has changed meanwhile.
void AppModel::colorMap(sablemere::ColorMode mode,
                        std::function<void(std::shared_ptr<const sablemere::ColorMap>)> completion) {
    sablemere::assertMainThread("AppModel::colorMap");
    const Tree tree = this->tree();
    const QPointer<AppModel> self(this);
    if (!tree) {
        QMetaObject::invokeMethod(this, [completion] { completion(nullptr); }, Qt::QueuedConnection);
        return;
    }
    auto next = [self, tree, mode, completion] {
        if (!self) return;
        // Both are compared because colorMaps_ belongs to colorTree_, which follows the model's
        // tree only once applyColorMode has run.
        if (!isSameTree(self->tree(), tree) || !isSameTree(self->colorTree_, tree)) return completion(nullptr);
        if (const auto cached = self->colorMaps_.find(mode); cached != self->colorMaps_.end()) {
            return completion(cached->second);
        }
        // The owner map comes from the owner task alone.
        if (mode == sablemere::ColorMode::owner) return completion(nullptr);
        const Content content = isSameTree(self->contentTree_, tree) ? self->content_ : nullptr;
        BackgroundWork::run<Map>(
            WorkPriority::userInitiated, self,
            std::function<Map()>([tree, mode, content, date = self->now(), calendar = self->environment_.calendar] {
                return std::make_shared<const sablemere::ColorMap>(*tree, mode, content, nullptr, date, calendar, nullptr);
            }),
            std::function<void(Map)>([self, tree, mode, completion](Map map) {
                // The tree may have changed during the build; storing the map then would put it
                // among another tree's maps.
                if (!isSameTree(self->tree(), tree) || !isSameTree(self->colorTree_, tree)) return completion(nullptr);
                self->colorMaps_[mode] = map;
                completion(std::move(map));
            }));
    };
    if (mode == sablemere::ColorMode::owner) {
        startOwnerTask(tree);
        // Waits even if an owner map is cached, since that may still be the placeholder.
        if (ownerTask_) return ownerTask_->whenEnded(this, std::move(next));
    } else if (contentTask_) {
        // Waiting lets `next` take the map or the content this task brings instead of building
        // them twice.
        return contentTask_->whenEnded(this, std::move(next));
    }
    QMetaObject::invokeMethod(this, std::move(next), Qt::QueuedConnection);
}

// Drops the two maps that depend on today's date; the others stay valid. If one of them is on
// screen it is rebuilt now, otherwise when its mode is next asked for.
void AppModel::applyNewDayToColors() {
    sablemere::assertMainThread("AppModel::applyNewDayToColors");
    colorMaps_.erase(sablemere::ColorMode::lastModified);
    colorMaps_.erase(sablemere::ColorMode::created);
    if (sablemere::usesDates(colorMode_)) applyColorMode(tree(), false);
}

}  // namespace ferrowind
