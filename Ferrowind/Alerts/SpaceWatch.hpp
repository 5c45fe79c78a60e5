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
#include "SablemereCore/History/AlertReading.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/Platform/NotificationCenter.hpp"

namespace ferrowind {

class AlertDraft;
class AppModel;
class UserDefaults;

/// Owns the user's alert rules, keeps them in the model's defaults, measures every rule against the
/// mounted volumes and the snapshot history, remembers which exceeded rules the user was told about,
/// and posts a notification once per crossing of a limit. Checks run at start, every 300 seconds after
/// that, after every history change and whenever the application becomes active. GUI thread only.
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
    void check();
    sablemere::AlertReading reading(const sablemere::SpaceAlert& rule);
    /// Adds a rule, or changes the one of the same kind at the same place; none when the model is gone.
    std::optional<sablemere::SpaceAlert> setRule(std::string_view path, const sablemere::SpaceAlert::Condition& condition);
    std::vector<sablemere::SpaceAlert> rules(std::string_view path) const;
    void removeRule(const std::string& id);
    /// Gives the place exactly these conditions; false only when the model is gone.
    bool apply(const std::vector<sablemere::SpaceAlert::Condition>& conditions, std::string_view path);
    /// The rules whose reading is exceeded, in stored order.
    std::vector<sablemere::SpaceAlert> exceededRules() const;
    /// Makes the draft of a place and shows it in the settings pane or the main window.
    void draft(std::string_view path, bool inSettings);
    /// The mounted volume's name for its own path, else the path's last component.
    std::string placeName(std::string_view path) const;

    /// The byte count of a gigabyte value: `original` when the value is still exactly what it was made
    /// from, else at least 10,000,000 and at most the largest 64-bit count. Total over every double.
    static std::int64_t bytes(double gigabytes, std::optional<std::int64_t> original);

signals:
    void rulesChanged();
    void readingsChanged();
    void windowDraftChanged();
    void settingsDraftChanged();

private:
    using Token = std::uint64_t;

    void load();
    void save();
    void setRules(std::vector<sablemere::SpaceAlert> rules);
    void setReadings(std::map<std::string, sablemere::AlertReading> readings);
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
    /// Stored rules that could not be read, as compact JSON, written back unchanged after the readable ones.
    std::vector<std::string> unreadableRules_;
    bool started_ = false;
    std::optional<sablemere::NotificationCenter::Token> historyObserver_;
    Token lastToken_ = 0;
};

}  // namespace ferrowind
