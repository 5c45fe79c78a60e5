#include "Ferrowind/Alerts/SpaceWatch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QTimer>

#include "Ferrowind/Alerts/AlertDraft.hpp"
#include "Ferrowind/Alerts/AlertNotifier.hpp"
#include "Ferrowind/Alerts/AlertRuleText.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/HistoryText.hpp"
#include "Ferrowind/Model/WriteProperty.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "SablemereCore/History/AlertCheck.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Json.hpp"
#include "SablemereCore/Platform/Logger.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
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
    if (historyObserver_) sablemere::NotificationCenter::shared().unsubscribe(*historyObserver_);
}

void SpaceWatch::load() {
    if (const auto data = defaults_.data(rulesKey)) {
        const auto parsed = sablemere::parseJSON(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        if (parsed && parsed->is_array()) {
            // Rule by rule: one rule this version cannot read (a newer version's, a damaged one) must not
            // cost the others, nor itself at the next save.
            for (const auto& element : *parsed) {
                if (auto rule = SpaceAlert::fromJSON(element)) {
                    rules_.push_back(std::move(*rule));
                } else {
                    logAlerts(LogLevel::error, "a stored rule can't be read: " + rule.error().description);
                    unreadableRules_.push_back(sablemere::dumpJSON(element));
                }
            }
        } else {
            if (auto raw = defaults_.object(rulesKey)) defaults_.setObject(unreadableKey, *raw);
            logAlerts(LogLevel::error, "the stored rules can't be read; they are kept under " + std::string(unreadableKey));
        }
    } else if (auto raw = defaults_.object(rulesKey)) {
        defaults_.setObject(unreadableKey, *raw);
        logAlerts(LogLevel::error, "the stored rules can't be read; they are kept under " + std::string(unreadableKey));
    }
    if (const auto stored = defaults_.array(notifiedKey)) {
        for (const auto& element : *stored) {
            if (!element.is_string()) continue;
            if (auto id = SpaceAlert::standardUUID(element.get<std::string>())) notified_.insert(std::move(*id));
        }
    }
}

void SpaceWatch::save() {
    nlohmann::json list = SpaceAlert::json(rules_);
    for (const auto& text : unreadableRules_) {
        if (auto element = sablemere::parseJSON(text)) list.push_back(std::move(*element));
    }
    const std::string text = sablemere::dumpJSON(list);
    defaults_.set(rulesKey, UserDefaults::Data(text.begin(), text.end()));
    defaults_.set(notifiedKey, std::vector<std::string>(notified_.begin(), notified_.end()));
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

AlertReading SpaceWatch::reading(const SpaceAlert& rule) {
    if (!model_) return AlertReading::unknown();
    const auto volume = model_->disks().volumeFor(rule.path);
    std::optional<sablemere::AlertCheck::Disk> disk;
    std::optional<sablemere::HistorySource> place;
    if (volume) {
        if (volume->totalBytes && volume->availableBytes) disk = {*volume->totalBytes, *volume->availableBytes};
        if (auto relative = Disks::relativePath(rule.path, *volume)) place = {volume->historyKey(), std::move(*relative)};
    }
    // No store before the application hands it over: every history rule reads unknown until then.
    return sablemere::AlertCheck::reading(rule.condition, place, disk, model_->history().get(), model_->now());
}

void SpaceWatch::check() {
    sablemere::assertMainThread("SpaceWatch::check");
    if (!model_) return;
    std::map<std::string, AlertReading> fresh;
    for (const auto& rule : rules_) fresh[rule.id] = reading(rule);
    setReadings(std::move(fresh));
    const auto kept = sablemere::AlertCheck::rulesToNotify(readings_, notified_).announced;
    for (const auto& [id, reading] : readings_) {
        // A posting under way no longer counts once its rule is back below.
        if (reading.state == AlertReading::State::below) pendingPosts_.erase(id);
    }
    std::set<std::string> narrowed;
    std::set_intersection(notified_.begin(), notified_.end(), kept.begin(), kept.end(),
                          std::inserter(narrowed, narrowed.end()));
    if (narrowed != notified_) {
        notified_ = std::move(narrowed);
        save();
    }
    postIfAllowed();
}

std::optional<SpaceAlert> SpaceWatch::setRule(std::string_view path, const SpaceAlert::Condition& condition) {
    sablemere::assertMainThread("SpaceWatch::setRule");
    if (!model_) return std::nullopt;
    const std::string canonical = sablemere::ScopeResolver::canonicalPath(path);
    auto rules = rules_;
    auto found = std::find_if(rules.begin(), rules.end(), [&](const SpaceAlert& rule) {
        return rule.path == canonical && rule.condition.isSameKind(condition);
    });
    if (found != rules.end()) {
        found->condition = condition;
        pendingPosts_.erase(found->id);
        notified_.erase(found->id);
    } else {
        rules.push_back(SpaceAlert::make(canonical, condition));
        found = std::prev(rules.end());
    }
    const SpaceAlert stored = *found;
    setRules(std::move(rules));
    // A rule set while its place is already over the limit is told only after it went below and back.
    if (reading(stored).state == AlertReading::State::exceeded) notified_.insert(stored.id);
    save();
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

void SpaceWatch::removeRule(const std::string& id) {
    sablemere::assertMainThread("SpaceWatch::removeRule");
    auto rules = rules_;
    std::erase_if(rules, [&](const SpaceAlert& rule) { return rule.id == id; });
    setRules(std::move(rules));
    auto readings = readings_;
    readings.erase(id);
    setReadings(std::move(readings));
    notified_.erase(id);
    pendingPosts_.erase(id);
    save();
}

bool SpaceWatch::apply(const std::vector<SpaceAlert::Condition>& conditions, std::string_view path) {
    sablemere::assertMainThread("SpaceWatch::apply");
    if (!model_) return false;
    for (const auto& rule : rules(path)) {
        const bool kept = std::any_of(conditions.begin(), conditions.end(),
                                      [&](const SpaceAlert::Condition& condition) { return condition.isSameKind(rule.condition); });
        if (!kept) removeRule(rule.id);
    }
    const std::string canonical = sablemere::ScopeResolver::canonicalPath(path);
    for (const auto& condition : conditions) setRule(canonical, condition);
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
        if (pendingPosts_.contains(id)) continue;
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
