#include "Ferrowind/Alerts/SpaceWatch.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <limits>
#include <variant>

#include <QCoreApplication>
#include <QTimer>

#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/AlertNotifier.hpp"
#include "Ferrowind/Alerts/AlertRuleText.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/HistoryViews/HistoryText.hpp"
#include "Ferrowind/Model/WriteProperty.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/History/AlertCheck.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Json.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ParallelPass.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"

namespace ferrowind {
namespace {

using sablemere::AlertReading;
using sablemere::SpaceAlert;
using sablemere::LogCategory;
using sablemere::LogLevel;

void logAlerts(LogLevel level, const std::string& message) {
    sablemere::log(LogCategory::alerts, level, message);
}

SpaceWatch::Schedule timerSchedule(QObject* context) {
    return [context = QPointer<QObject>(context)](std::chrono::milliseconds delay, std::function<void()> pass) {
        if (context) QTimer::singleShot(delay, context.data(), std::move(pass));
    };
}

}  // namespace

SpaceWatch::SpaceWatch(AppModel& model, UserDefaults& defaults, QObject* parent)
    : QObject(parent), model_(&model), defaults_(defaults) {
    schedule = timerSchedule(this);
    load();
}

SpaceWatch::~SpaceWatch() {
    checkWork_.cancel();
    if (historyObserver_) sablemere::NotificationCenter::shared().unsubscribe(*historyObserver_);
}

namespace {

/// A stored element of the list of rules, and the rule it holds when this version can read it.
struct StoredRule {
    nlohmann::json element;
    std::optional<SpaceAlert> rule;
};

/// The elements of the list as stored under the rules' key: none when there is none, or it is no list.
std::optional<std::vector<StoredRule>> storedRules(const std::optional<nlohmann::json>& stored) {
    if (!stored) return std::vector<StoredRule>{};
    const auto data = UserDefaults::dataFrom(*stored);
    if (!data) return std::nullopt;
    const auto parsed = sablemere::parseJSON(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<StoredRule> elements;
    elements.reserve(parsed->size());
    for (const auto& element : *parsed) {
        auto rule = SpaceAlert::fromJSON(element);
        elements.push_back({element, rule ? std::optional<SpaceAlert>(std::move(*rule)) : std::nullopt});
    }
    return elements;
}

std::vector<SpaceAlert> readable(const std::vector<StoredRule>& elements) {
    std::vector<SpaceAlert> rules;
    for (const auto& element : elements) {
        if (element.rule) rules.push_back(*element.rule);
    }
    return rules;
}

/// The stored elements with the changes made to `base` that gave `changed`, and no other: a rule removed from it is
/// removed, a rule changed in it takes the place of the stored one of its id (or is added again, should another
/// process have removed it), a rule added to it is added, in place of a rule of the same kind at the same place that
/// another process added. Rules neither changed nor removed stay as stored, and so do elements this version cannot
/// read.
std::vector<StoredRule> rebased(std::vector<StoredRule> stored, const std::vector<SpaceAlert>& base,
                                const std::vector<SpaceAlert>& changed) {
    std::map<std::string, const SpaceAlert*> before;
    for (const auto& rule : base) before.emplace(rule.id, &rule);
    std::set<std::string> kept;
    for (const auto& rule : changed) kept.insert(rule.id);
    std::erase_if(stored, [&](const StoredRule& element) {
        return element.rule && before.contains(element.rule->id) && !kept.contains(element.rule->id);
    });
    for (const auto& rule : changed) {
        const auto was = before.find(rule.id);
        if (was != before.end() && *was->second == rule) continue;
        const auto sameID = std::find_if(stored.begin(), stored.end(), [&](const StoredRule& element) {
            return element.rule && element.rule->id == rule.id;
        });
        if (sameID != stored.end()) {
            *sameID = StoredRule{rule.json(), rule};
            continue;
        }
        if (was == before.end()) {
            std::erase_if(stored, [&](const StoredRule& element) {
                return element.rule && element.rule->path == rule.path && element.rule->condition.isSameKind(rule.condition);
            });
        }
        stored.push_back({rule.json(), rule});
    }
    return stored;
}

nlohmann::json storedValue(const std::vector<StoredRule>& elements) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& element : elements) list.push_back(element.element);
    const std::string text = sablemere::dumpJSON(list);
    return UserDefaults::dataValue(UserDefaults::Data(text.begin(), text.end()));
}

/// The marks as stored, with the ones set here since `base` added and the ones taken away here removed.
std::set<std::string> rebasedMarks(const std::optional<nlohmann::json>& stored, const std::set<std::string>& base,
                                   const std::set<std::string>& changed) {
    // No marks stored at all are taken for the ones last read.
    std::set<std::string> marks = stored ? std::set<std::string>{} : base;
    if (stored && stored->is_array()) {
        for (const auto& element : *stored) {
            if (!element.is_string()) continue;
            if (auto id = SpaceAlert::standardUUID(element.get<std::string>())) marks.insert(std::move(*id));
        }
    }
    for (const auto& id : base) {
        if (!changed.contains(id)) marks.erase(id);
    }
    for (const auto& id : changed) {
        if (!base.contains(id)) marks.insert(id);
    }
    return marks;
}

}  // namespace

void SpaceWatch::load() {
    const auto raw = defaults_.object(rulesKey);
    if (const auto elements = storedRules(raw)) {
        // Rule by rule: one rule this version cannot read (a newer version's, a damaged one) must not cost the
        // others, nor itself at the next save, which leaves it as it is stored.
        for (const auto& element : *elements) {
            if (element.rule) {
                rules_.push_back(*element.rule);
            } else {
                logAlerts(LogLevel::error, "a stored rule can't be read: " +
                                               SpaceAlert::fromJSON(element.element).error().description);
            }
        }
    } else {
        defaults_.setObject(unreadableKey, *raw);
        logAlerts(LogLevel::error, "the stored rules can't be read; they are kept under " + std::string(unreadableKey));
    }
    storedRules_ = rules_;
    notified_ = rebasedMarks(defaults_.array(notifiedKey), {}, {});
    storedNotified_ = notified_;
}

void SpaceWatch::takeStoredRules() {
    // Without a stored list (the file is gone, or cannot be read now) the rules held here stand.
    const auto raw = defaults_.object(rulesKey);
    if (!raw) return;
    const auto elements = storedRules(raw);
    if (!elements) return;
    auto stored = readable(*elements);
    if (stored == storedRules_) return;
    auto rules = readable(rebased(*elements, storedRules_, rules_));
    storedRules_ = std::move(stored);
    setRules(std::move(rules));
}

bool SpaceWatch::save() {
    // Other processes (a command line, the application) change the stored rules too: only what changed here since
    // they were read is made to them, on the list as stored at the time of the write.
    // The change may wait for another process's lock and be made later: it holds copies of the rules it rebases.
    const auto written = defaults_.changeOrPutBack(rulesKey, [&] {
        return defaults_.update(rulesKey, [base = storedRules_, changed = rules_](const std::optional<nlohmann::json>& stored) {
            // No list at all (the file is gone, or cannot be read) is taken for the one last read, so that no rule
            // is lost with it. A list that cannot be read was kept under its own key when it was loaded.
            std::vector<StoredRule> elements;
            if (!stored) {
                for (const auto& rule : base) elements.push_back({rule.json(), rule});
            } else {
                elements = storedRules(stored).value_or(std::vector<StoredRule>{});
            }
            return std::optional<nlohmann::json>(storedValue(rebased(std::move(elements), base, changed)));
        });
    });
    saveFailure_ = written.failure;
    savePending_ = written.pending;
    if (written) {
        if (const auto merged = storedRules(written.value)) {
            storedRules_ = readable(*merged);
            setRules(storedRules_);
        }
    }
    // The marks only spare the user a second notice; the rules are what must not be lost.
    const auto marked = defaults_.update(
        notifiedKey, [base = storedNotified_, changed = notified_](const std::optional<nlohmann::json>& stored) {
            const auto marks = rebasedMarks(stored, base, changed);
            return std::optional<nlohmann::json>(nlohmann::json(std::vector<std::string>(marks.begin(), marks.end())));
        });
    auto marks = rebasedMarks(marked.value, {}, {});
    storedNotified_ = marks;
    notified_ = std::move(marks);
    return static_cast<bool>(written);
}

bool SpaceWatch::commit(Undo undo) {
    if (save()) return true;
    // A rule that is not stored would be gone at the next start, while everything told of it as set: the
    // change is taken back, and the caller tells why.
    auto failure = saveFailure_;
    setRules(std::move(undo.rules));
    setReadings(std::move(undo.readings));
    notified_ = std::move(undo.notified);
    pendingPosts_ = std::move(undo.pendingPosts);
    unmeasuredSinceSet_ = std::move(undo.unmeasuredSinceSet);
    // The store holds the rules as they were again; the marks are made to agree.
    save();
    saveFailure_ = std::move(failure);
    logAlerts(LogLevel::error, "the alert rules were not changed: they can't be stored (" + *saveFailure_ + ")");
    return false;
}

void SpaceWatch::setRules(std::vector<SpaceAlert> rules) {
    writeProperty(this, &SpaceWatch::rulesChanged, rules_, std::move(rules));
}

void SpaceWatch::setReadings(std::map<std::string, AlertReading> readings) {
    writeProperty(this, &SpaceWatch::readingsChanged, readings_, std::move(readings));
}

void SpaceWatch::setWindowDraft(std::shared_ptr<AlertDraft> draft) {
    sablemere::assertMainThread("SpaceWatch::setWindowDraft");
    writeProperty(this, &SpaceWatch::windowDraftChanged, windowDraft_, std::move(draft), Notify::always);
}

void SpaceWatch::setSettingsDraft(std::shared_ptr<AlertDraft> draft) {
    sablemere::assertMainThread("SpaceWatch::setSettingsDraft");
    writeProperty(this, &SpaceWatch::settingsDraftChanged, settingsDraft_, std::move(draft), Notify::always);
}

void SpaceWatch::setNotifier(AlertNotifier* notifier) {
    sablemere::assertMainThread("SpaceWatch::setNotifier");
    if (notifier_.data() != notifier) {
        pendingPosts_.clear();
        permissionReadPending_.reset();
        notifier_ = notifier;
    }
    if (started_) {
        requestPermission();
        check();
    }
}

void SpaceWatch::start() {
    sablemere::assertMainThread("SpaceWatch::start");
    if (started_) return;
    started_ = true;
    requestPermission();
    // The store posts on the thread that wrote; the check runs on the GUI thread, whoever sent it.
    const QPointer<SpaceWatch> self(this);
    historyObserver_ = sablemere::NotificationCenter::shared().subscribe(
        std::string(sablemere::HistoryStore::didChangeNotification), [self](const sablemere::Notification&) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self) self->check();
                },
                Qt::QueuedConnection);
        });
    loopPass();
}

void SpaceWatch::loopPass() {
    if (!model_) return;
    model_->disks().refresh();
    check();
    const QPointer<SpaceWatch> self(this);
    if (schedule) {
        schedule(checkInterval, [self] {
            if (self) self->loopPass();
        });
    }
}

void SpaceWatch::becameActive() {
    sablemere::assertMainThread("SpaceWatch::becameActive");
    if (!started_) return;
    permissionReadPending_.reset();
    check();
}

bool SpaceWatch::isMeasuredOn(const SpaceAlert& rule, const VolumeEntry& volume) {
    // Once the rule's disk is unmounted, its path lies on another disk (the startup disk, for the folder it was
    // mounted on), whose figures and history are not the rule's, wherever the disk was mounted.
    if (rule.volume) return volume.historyKey() == *rule.volume;
    // A rule stored before rules kept their volume: a disk's rule lies where its disk was mounted, a folder's on
    // the disk that holds it, as a rule made now would.
    return !rule.condition.isDiskUsed() || volume.isMounted(rule.path);
}

sablemere::AlertCheck::Measure SpaceWatch::inputs(const SpaceAlert& rule) const {
    sablemere::AlertCheck::Measure measured{rule.condition, std::nullopt, std::nullopt};
    if (!model_) return measured;
    const auto volume = model_->disks().volumeFor(rule.path);
    if (!volume || !isMeasuredOn(rule, *volume)) return measured;
    if (volume->totalBytes && volume->availableBytes) {
        measured.disk = sablemere::AlertCheck::Disk{*volume->totalBytes, *volume->availableBytes};
    }
    if (auto relative = Disks::relativePath(rule.path, *volume)) {
        measured.place = sablemere::HistorySource{volume->historyKey(), std::move(*relative)};
    }
    return measured;
}

void SpaceWatch::adoptVolumes() {
    auto rules = rules_;
    bool adopted = false;
    for (SpaceAlert& rule : rules) {
        if (rule.volume) continue;
        const auto volume = model_->disks().volumeFor(rule.path);
        // Only where the volume is certain: a disk other than the startup disk holds the path, or the path is
        // where a disk is mounted. A folder the startup disk holds may be where a disk that is gone was mounted.
        if (!volume || (volume->isStartupVolume && !volume->isMounted(rule.path))) continue;
        rule.volume = volume->historyKey();
        adopted = true;
    }
    if (!adopted) return;
    setRules(std::move(rules));
    // Should the store refuse them, they are taken again at the next check.
    save();
}

bool SpaceWatch::readsHistory(const sablemere::AlertCheck::Measure& measured) const {
    return model_ && model_->history() && measured.place && !measured.condition.isDiskUsed();
}

AlertReading SpaceWatch::readingHere(const sablemere::AlertCheck::Measure& measured) const {
    return sablemere::AlertCheck::reading(measured.condition, measured.place, measured.disk, model_->history().get(),
                                          model_->now());
}

WorkHandle SpaceWatch::measure(const std::vector<SpaceAlert>& rules, QObject* context,
                               std::function<void(std::vector<AlertReading>)> done) {
    sablemere::assertMainThread("SpaceWatch::measure");
    if (!model_) {
        done(std::vector<AlertReading>(rules.size(), AlertReading::unknown()));
        return {};
    }
    std::vector<sablemere::AlertCheck::Measure> measures;
    measures.reserve(rules.size());
    bool anyReadsHistory = false;
    for (const auto& rule : rules) {
        measures.push_back(inputs(rule));
        if (readsHistory(measures.back())) anyReadsHistory = true;
    }
    if (!anyReadsHistory) {
        // Only the disks' figures: measured here and now. No store before the application hands it over:
        // every history rule reads unknown until then.
        std::vector<AlertReading> readings;
        readings.reserve(measures.size());
        for (const auto& measured : measures) readings.push_back(readingHere(measured));
        done(std::move(readings));
        return {};
    }

    // Decoding stored snapshots takes seconds for a long history: a worker reads a frozen copy of the store,
    // each file once for all the rules, and the snapshots still in memory from there.
    using Result = std::optional<std::vector<AlertReading>>;
    return BackgroundWork::run<Result>(
        WorkPriority::utility, context,
        std::function<Result(std::stop_token)>(
            [measures = std::move(measures), frozen = model_->history()->readingCopy(),
             known = knownStoredSnapshots(), now = model_->now()](std::stop_token stop) -> Result {
                sablemere::ParallelPass pass(sablemere::ParallelPass::defaultThreads());
                return sablemere::AlertCheck::readings(measures, frozen, known, now, pass, stop);
            }),
        std::function<void(Result)>([done = std::move(done)](Result measured) {
            if (measured) done(std::move(*measured));
        }));
}

void SpaceWatch::check() {
    sablemere::assertMainThread("SpaceWatch::check");
    if (!model_) return;
    adoptVolumes();
    // A newer check supersedes the one under way: its readings are never applied.
    checkWork_.cancel();
    checkWork_ = {};
    const std::uint64_t generation = ++checkGeneration_;
    const std::shared_ptr<sablemere::HistoryStore>& store = model_->history();
    const QPointer<SpaceWatch> self(this);
    auto work = measure(
        rules_, this,
        [self, generation, rules = rules_, measuredStore = std::weak_ptr<sablemere::HistoryStore>(store),
         storeAddress = store.get()](std::vector<AlertReading> measured) {
            if (!self || self->checkGeneration_ != generation) return;
            self->checkWork_ = {};
            if (!self->model_) return;
            // Readings made for other rules or another store than there are now are measured again.
            if (self->rules_ != rules || self->model_->history().get() != storeAddress ||
                (storeAddress && measuredStore.expired())) {
                self->check();
                return;
            }
            std::map<std::string, AlertReading> fresh;
            for (std::size_t i = 0; i < rules.size(); ++i) fresh[rules[i].id] = std::move(measured[i]);
            self->applyCheck(std::move(fresh));
        });
    // Measured at once, the check is applied already, and may have started a newer one.
    if (checkGeneration_ == generation) checkWork_ = std::move(work);
}

void SpaceWatch::rememberStoredSnapshot(const sablemere::HistorySource& source, std::int64_t entryID,
                                        const std::shared_ptr<const sablemere::Snapshot>& snapshot) {
    sablemere::assertMainThread("SpaceWatch::rememberStoredSnapshot");
    std::erase_if(knownStored_, [&](const KnownStored& stored) { return stored.source == source || stored.snapshot.expired(); });
    if (snapshot) knownStored_.push_back({source, entryID, snapshot});
}

std::vector<sablemere::SharedDecodeReader::KnownFile> SpaceWatch::knownStoredSnapshots() const {
    std::vector<sablemere::SharedDecodeReader::KnownFile> known;
    for (const KnownStored& stored : knownStored_) {
        if (auto snapshot = stored.snapshot.lock()) known.push_back({stored.source, stored.entryID, std::move(snapshot)});
    }
    return known;
}

void SpaceWatch::applyCheck(std::map<std::string, AlertReading> fresh) {
    // The rules set since they were last measured are marked as told when they were over the limit already,
    // before the marks are worked out, as if measured when they were set.
    bool marked = false;
    for (auto id = unmeasuredSinceSet_.begin(); id != unmeasuredSinceSet_.end();) {
        const auto found = fresh.find(*id);
        if (found == fresh.end()) {
            ++id;
            continue;
        }
        if (found->second.state == AlertReading::State::exceeded) marked |= notified_.insert(*id).second;
        id = unmeasuredSinceSet_.erase(id);
    }
    setReadings(std::move(fresh));
    const auto kept = sablemere::AlertCheck::rulesToNotify(readings_, notified_).announced;
    for (const auto& [id, reading] : readings_) {
        // A posting under way no longer counts once its rule is back below.
        if (reading.state == AlertReading::State::below) pendingPosts_.erase(id);
    }
    std::set<std::string> narrowed;
    std::set_intersection(notified_.begin(), notified_.end(), kept.begin(), kept.end(),
                          std::inserter(narrowed, narrowed.end()));
    if (narrowed != notified_ || marked) {
        notified_ = std::move(narrowed);
        save();
    }
    postIfAllowed();
    emit checked();
}

SpaceAlert SpaceWatch::changeRule(const std::string& canonical, const SpaceAlert::Condition& condition) {
    auto rules = rules_;
    auto found = std::find_if(rules.begin(), rules.end(), [&](const SpaceAlert& rule) {
        return rule.path == canonical && rule.condition.isSameKind(condition);
    });
    if (found != rules.end()) {
        found->condition = condition;
        pendingPosts_.erase(found->id);
        notified_.erase(found->id);
    } else {
        // The rule is made for the disk that holds its place now. A rule changed keeps the disk it was made for.
        const auto volume = model_ ? model_->disks().volumeFor(canonical) : std::nullopt;
        rules.push_back(SpaceAlert::make(canonical, condition,
                                         volume ? std::optional(volume->historyKey()) : std::nullopt));
        found = std::prev(rules.end());
    }
    const SpaceAlert stored = *found;
    setRules(std::move(rules));
    // A rule set while its place is already over the limit is told only after it went below and back. A reading
    // of the disk's figures is taken here; one that decodes snapshots is left to the check that follows.
    const auto measured = inputs(stored);
    if (readsHistory(measured)) {
        unmeasuredSinceSet_.insert(stored.id);
    } else {
        unmeasuredSinceSet_.erase(stored.id);
        if (readingHere(measured).state == AlertReading::State::exceeded) notified_.insert(stored.id);
    }
    return stored;
}

std::optional<SpaceAlert> SpaceWatch::setRule(std::string_view path, const SpaceAlert::Condition& condition) {
    sablemere::assertMainThread("SpaceWatch::setRule");
    if (!model_) return std::nullopt;
    takeStoredRules();
    Undo undo = undoPoint();
    const SpaceAlert stored = changeRule(sablemere::ScopeResolver::canonicalPath(path), condition);
    if (!commit(std::move(undo))) return std::nullopt;
    requestPermission();
    check();
    return stored;
}

std::vector<SpaceAlert> SpaceWatch::rules(std::string_view path) const {
    const std::string canonical = sablemere::ScopeResolver::canonicalPath(path);
    std::vector<SpaceAlert> found;
    for (const auto& rule : rules_) {
        if (rule.path == canonical) found.push_back(rule);
    }
    return found;
}

void SpaceWatch::dropRule(const std::string& id) {
    auto rules = rules_;
    std::erase_if(rules, [&](const SpaceAlert& rule) { return rule.id == id; });
    setRules(std::move(rules));
    auto readings = readings_;
    readings.erase(id);
    setReadings(std::move(readings));
    notified_.erase(id);
    pendingPosts_.erase(id);
    unmeasuredSinceSet_.erase(id);
}

bool SpaceWatch::removeRule(const std::string& id) {
    sablemere::assertMainThread("SpaceWatch::removeRule");
    takeStoredRules();
    Undo undo = undoPoint();
    dropRule(id);
    return commit(std::move(undo));
}

bool SpaceWatch::apply(const std::vector<SpaceAlert::Condition>& conditions, std::string_view path) {
    sablemere::assertMainThread("SpaceWatch::apply");
    if (!model_) return false;
    takeStoredRules();
    Undo undo = undoPoint();
    for (const auto& rule : rules(path)) {
        const bool kept = std::any_of(conditions.begin(), conditions.end(),
                                      [&](const SpaceAlert::Condition& condition) { return condition.isSameKind(rule.condition); });
        if (!kept) dropRule(rule.id);
    }
    const std::string canonical = sablemere::ScopeResolver::canonicalPath(path);
    for (const auto& condition : conditions) changeRule(canonical, condition);
    if (!commit(std::move(undo))) return false;
    if (!conditions.empty()) {
        requestPermission();
        check();
    }
    return true;
}

std::vector<SpaceAlert> SpaceWatch::exceededRules() const {
    std::vector<SpaceAlert> exceeded;
    for (const auto& rule : rules_) {
        const auto found = readings_.find(rule.id);
        if (found != readings_.end() && found->second.state == AlertReading::State::exceeded) exceeded.push_back(rule);
    }
    return exceeded;
}

void SpaceWatch::draft(std::string_view path, bool inSettings) {
    sablemere::assertMainThread("SpaceWatch::draft");
    const std::string canonical = sablemere::ScopeResolver::canonicalPath(path);
    AlertTarget target{canonical, lastPathComponent(canonical), false};
    if (model_) {
        for (const auto& volume : model_->disks().volumes()) {
            if (volume.id() == canonical) {
                target = AlertTarget{volume.id(), volume.name, true};
                break;
            }
        }
    }
    auto made = std::make_shared<AlertDraft>(target, rules(target.path));
    if (inSettings) setSettingsDraft(std::move(made));
    else setWindowDraft(std::move(made));
}

std::string SpaceWatch::placeName(std::string_view path) const {
    if (model_) {
        for (const auto& volume : model_->disks().volumes()) {
            if (volume.id() == path) return volume.name;
        }
    }
    return lastPathComponent(path);
}

std::int64_t SpaceWatch::bytes(double gigabytes, std::optional<std::int64_t> original) {
    if (original && gigabytes == static_cast<double>(*original) / AlertDraft::bytesPerGigabyte) return *original;
    // Written so that NaN, which compares false with everything, becomes the floor too.
    const double floored = gigabytes >= 0.01 ? gigabytes : 0.01;
    return sablemere::clampedInt64(floored * AlertDraft::bytesPerGigabyte);
}

void SpaceWatch::requestPermission() {
    if (!model_ || rules_.empty() || !notifier_) return;
    if (permissionRequestedFrom_ == notifier_) return;
    permissionRequestedFrom_ = notifier_;
    permissionReadPending_.reset();
    const Token token = nextToken();
    permissionRequestPending_ = token;
    const QPointer<SpaceWatch> self(this);
    const QPointer<AlertNotifier> asked(notifier_);
    notifier_->requestPermission([self, asked, token](bool) {
        if (!self || !asked) return;
        if (self->permissionRequestedFrom_ != asked || self->permissionRequestPending_ != token) return;
        self->permissionRequestPending_.reset();
        // Whether posting is allowed is read again before each posting, so the answer itself is not kept.
        if (self->notifier_ == asked) self->check();
    });
}

void SpaceWatch::postIfAllowed() {
    if (!model_ || rules_.empty() || !notifier_) return;
    if (!permissionRequestedFrom_ || permissionRequestedFrom_ != notifier_) return;
    if (permissionRequestPending_ || permissionReadPending_) return;
    const Token token = nextToken();
    permissionReadPending_ = token;
    const QPointer<SpaceWatch> self(this);
    const QPointer<AlertNotifier> asked(notifier_);
    notifier_->readPermission([self, asked, token](bool allowed) {
        if (!self || !asked) return;
        if (self->notifier_ != asked || self->permissionReadPending_ != token) return;
        self->permissionReadPending_.reset();
        if (allowed) self->post(*asked);
        else self->pendingPosts_.clear();
    });
}

void SpaceWatch::post(AlertNotifier& notifier) {
    if (!model_) return;
    const auto toPost = sablemere::AlertCheck::rulesToNotify(readings_, notified_).toAnnounce;
    const QPointer<SpaceWatch> self(this);
    for (const auto& id : toPost) {
        if (pendingPosts_.contains(id) || unmeasuredSinceSet_.contains(id)) continue;
        const auto rule = std::find_if(rules_.begin(), rules_.end(), [&](const SpaceAlert& r) { return r.id == id; });
        const auto reading = readings_.find(id);
        if (rule == rules_.end() || reading == readings_.end()) continue;
        const Token token = nextToken();
        pendingPosts_[id] = token;
        logAlerts(LogLevel::debug, "a rule is exceeded");
        const SpaceAlert posted = *rule;
        notifier.post(posted.id, ruleSentence(posted, placeName(posted.path)), readingText(posted, reading->second),
                      posted.path, [self, id, token](bool delivered) {
                          if (!self) return;
                          const auto pending = self->pendingPosts_.find(id);
                          if (pending == self->pendingPosts_.end() || pending->second != token) return;
                          self->pendingPosts_.erase(pending);
                          const auto now = self->readings_.find(id);
                          if (!delivered || now == self->readings_.end() ||
                              now->second.state != AlertReading::State::exceeded) {
                              return;
                          }
                          if (self->notified_.insert(id).second) self->save();
                      });
    }
}

}  // namespace ferrowind
