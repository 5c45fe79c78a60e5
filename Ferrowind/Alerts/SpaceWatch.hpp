#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPointer>

#include "Ferrowind/Alerts/AlertNotifier.hpp"
#include "Ferrowind/Model/BackgroundWork.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/History/AlertCheck.hpp"
#include "SablemereCore/History/AlertReading.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/Platform/NotificationCenter.hpp"

namespace ferrowind {

class AlertDraft;
class AppModel;
class UserDefaults;
struct VolumeEntry;

/// Owns the user's alert rules, keeps them in the model's defaults, measures every rule against the
/// mounted volumes and the snapshot history, remembers which exceeded rules the user was told about,
/// and posts a notification once per crossing of a limit. Checks run at start, every 300 seconds after
/// that, after every history change and whenever the application becomes active. GUI thread only.
///
/// A check whose rules read stored snapshots measures them off the GUI thread, each stored file decoded
/// once for all the rules that read it, and brings the readings back to the GUI thread, where the rest of
/// the check runs as it would at once. A newer check supersedes one under way; readings made for other
/// rules or another store than there are when they arrive are dropped and measured again.
class SpaceWatch final : public QObject {
    Q_OBJECT

public:
    /// Runs `pass` once after `delay`; a timer unless a test drives it.
    using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> pass)>;

    static constexpr std::string_view rulesKey = "SpaceAlerts";
    static constexpr std::string_view notifiedKey = "SpaceAlertsNotified";
    /// Where a stored list that is no JSON array is kept before the first save replaces it.
    static constexpr std::string_view unreadableKey = "SpaceAlertsUnreadable";
    static constexpr std::chrono::seconds checkInterval{300};

    /// Loads the rules and the notified marks from `defaults`; starts nothing.
    SpaceWatch(AppModel& model, UserDefaults& defaults, QObject* parent = nullptr);
    ~SpaceWatch() override;

    const std::vector<sablemere::SpaceAlert>& rules() const { return rules_; }
    /// The latest reading of every rule, by rule id.
    const std::map<std::string, sablemere::AlertReading>& readings() const { return readings_; }
    const std::shared_ptr<AlertDraft>& windowDraft() const { return windowDraft_; }
    void setWindowDraft(std::shared_ptr<AlertDraft> draft);
    const std::shared_ptr<AlertDraft>& settingsDraft() const { return settingsDraft_; }
    void setSettingsDraft(std::shared_ptr<AlertDraft> draft);
    /// The ids of exceeded rules the user has been told about.
    const std::set<std::string>& notified() const { return notified_; }

    AlertNotifier* notifier() const { return notifier_; }
    /// Another notifier forgets the postings under way; once started, permission is asked and a check runs.
    void setNotifier(AlertNotifier* notifier);

    Schedule schedule;

    /// Once: asks for permission, observes history changes and starts the periodic check.
    void start();
    bool isStarted() const { return started_; }
    /// The application became active: a settings read that never answered is forgotten, then a check runs.
    void becameActive();
    /// Measures every rule and, once the readings are in, brings `readings` and `notified` up to date and
    /// posts; at once when no rule reads the history, else when the background measuring hands them back.
    void check();
    /// A check has measured and is not applied yet.
    bool isChecking() const { return static_cast<bool>(checkWork_); }
    /// Measures `rules` as a check does, and changes nothing: `done` gets their readings, in order, before this
    /// returns when none reads the history, else on this thread once a worker measured them from a frozen copy
    /// of the store (never when `context` is gone by then, or the handle was cancelled). Once the model is gone
    /// every reading is unknown. The handle is empty when `done` was called at once.
    WorkHandle measure(const std::vector<sablemere::SpaceAlert>& rules, QObject* context,
                       std::function<void(std::vector<sablemere::AlertReading>)> done);
    /// What a rule is measured with besides the history and the date: its place on a mounted disk and that
    /// disk's figures; neither while the disk the rule was made for is not the one that holds its path.
    sablemere::AlertCheck::Measure inputs(const sablemere::SpaceAlert& rule) const;
    /// Whether the rule is measured on `volume`, the volume that holds its path now.
    static bool isMeasuredOn(const sablemere::SpaceAlert& rule, const VolumeEntry& volume);
    /// Adds a rule, or changes the one of the same kind at the same place; none when the model is gone, or
    /// when the rules could not be stored (then nothing changed, and `saveFailure()` says why).
    std::optional<sablemere::SpaceAlert> setRule(std::string_view path, const sablemere::SpaceAlert::Condition& condition);
    std::vector<sablemere::SpaceAlert> rules(std::string_view path) const;
    /// False when the rules could not be stored; then nothing changed.
    bool removeRule(const std::string& id);
    /// Gives the place exactly these conditions, all or none; false when the model is gone, or when the
    /// rules could not be stored (then nothing changed).
    bool apply(const std::vector<sablemere::SpaceAlert::Condition>& conditions, std::string_view path);
    /// Why the last change of the rules did not reach the disk, in the system's words; none once one did.
    const std::optional<std::string>& saveFailure() const { return saveFailure_; }
    /// Set when the last change of the rules waits for another process's lock: kept, and stored once that
    /// process lets go; none once a change reached the file.
    const std::optional<UserDefaults::Written::Pending>& savePending() const { return savePending_; }
    /// The rules whose reading is exceeded, in stored order.
    std::vector<sablemere::SpaceAlert> exceededRules() const;
    /// Makes the draft of a place and shows it in the settings pane or the main window.
    void draft(std::string_view path, bool inSettings);
    /// The mounted volume's name for its own path, else the path's last component.
    std::string placeName(std::string_view path) const;

    /// Notes that the current file of `source` with the entry id `entryID` holds `snapshot` (the result on
    /// screen, the scan just written), held weakly: while it lives and the file is still the current one,
    /// checks read it from memory rather than decode the file again.
    void rememberStoredSnapshot(const sablemere::HistorySource& source, std::int64_t entryID,
                                const std::shared_ptr<const sablemere::Snapshot>& snapshot);
    /// The remembered snapshots still alive.
    std::vector<sablemere::SharedDecodeReader::KnownFile> knownStoredSnapshots() const;

    /// The byte count of a gigabyte value: `original` when the value is still exactly what it was made
    /// from, else at least 10,000,000 and at most the largest 64-bit count. Total over every double.
    static std::int64_t bytes(double gigabytes, std::optional<std::int64_t> original);

signals:
    void rulesChanged();
    void readingsChanged();
    /// A check's readings were applied (whether or not they changed).
    void checked();
    void windowDraftChanged();
    void settingsDraftChanged();

private:
    using Token = std::uint64_t;

    /// The state a change of the rules may have to go back to.
    struct Undo {
        std::vector<sablemere::SpaceAlert> rules;
        std::map<std::string, sablemere::AlertReading> readings;
        std::set<std::string> notified;
        std::map<std::string, Token> pendingPosts;
        std::set<std::string> unmeasuredSinceSet;
    };

    Undo undoPoint() const { return Undo{rules_, readings_, notified_, pendingPosts_, unmeasuredSinceSet_}; }
    void load();
    /// The rules as stored now, with the changes made here that are not stored yet: before a change, so that it
    /// is made to the rules another process stored since.
    void takeStoredRules();
    /// Makes the changes to the rules and the notified marks since they were last read or written to what is
    /// stored now, and takes what that gives; false when the rules did not reach the disk.
    bool save();
    /// Stores the rules as changed since `undo` was taken; when that fails, goes back to it.
    bool commit(Undo undo);
    /// The change of `setRule` and `removeRule`, neither stored nor checked.
    sablemere::SpaceAlert changeRule(const std::string& canonical, const sablemere::SpaceAlert::Condition& condition);
    void dropRule(const std::string& id);
    void setRules(std::vector<sablemere::SpaceAlert> rules);
    /// Rules stored before rules kept their volume take the volume that holds them, where that is certain.
    void adoptVolumes();
    void setReadings(std::map<std::string, sablemere::AlertReading> readings);
    /// Whether measuring the rule reads stored snapshots, which is left to the background.
    bool readsHistory(const sablemere::AlertCheck::Measure& measured) const;
    /// The reading of a rule that reads no stored snapshot, taken here and now.
    sablemere::AlertReading readingHere(const sablemere::AlertCheck::Measure& measured) const;
    /// The part of a check after the measuring.
    void applyCheck(std::map<std::string, sablemere::AlertReading> fresh);
    void loopPass();
    void requestPermission();
    void postIfAllowed();
    void post(AlertNotifier& notifier);
    Token nextToken() { return ++lastToken_; }

    QPointer<AppModel> model_;
    UserDefaults& defaults_;
    std::vector<sablemere::SpaceAlert> rules_;
    std::map<std::string, sablemere::AlertReading> readings_;
    std::shared_ptr<AlertDraft> windowDraft_;
    std::shared_ptr<AlertDraft> settingsDraft_;
    QPointer<AlertNotifier> notifier_;
    QPointer<AlertNotifier> permissionRequestedFrom_;
    std::optional<Token> permissionRequestPending_;
    std::optional<Token> permissionReadPending_;
    std::map<std::string, Token> pendingPosts_;
    std::set<std::string> notified_;
    /// Rules set since their last reading whose reading reads the history: a rule set while its place is over
    /// the limit is marked as told, and that is decided by the first check that measures it, off this thread.
    /// Until then it is not posted.
    std::set<std::string> unmeasuredSinceSet_;
    /// The rules and the marks as last read from or written to the store: what changed here since is what a save
    /// makes to the stored ones.
    std::vector<sablemere::SpaceAlert> storedRules_;
    std::set<std::string> storedNotified_;
    std::optional<std::string> saveFailure_;
    std::optional<UserDefaults::Written::Pending> savePending_;
    bool started_ = false;
    std::optional<sablemere::NotificationCenter::Token> historyObserver_;
    Token lastToken_ = 0;
    struct KnownStored {
        sablemere::HistorySource source;
        std::int64_t entryID = 0;
        std::weak_ptr<const sablemere::Snapshot> snapshot;
    };
    /// One a source at most, the latest.
    std::vector<KnownStored> knownStored_;
    /// The background measuring of the latest check, until it is applied.
    WorkHandle checkWork_;
    std::uint64_t checkGeneration_ = 0;
};

}  // namespace ferrowind
