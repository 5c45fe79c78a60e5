#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QObject>
#include <QPointer>

#include "SablemereCore/Agent/AgentResult.hpp"
#include "SablemereCore/Agent/JSONValue.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace sablemere {
class HistoryStore;
struct SnapshotChange;
}

namespace ferrowind {

class AppModel;
struct DiskAccess;
struct VolumeEntry;

/// Answers the commands of coding agents and the command line from the model, the tree on screen and the
/// history. Lives on the GUI thread; every answer comes back through a completion that is called exactly
/// once, at once or, for a command that waits, from a later turn of the event loop. The model is held
/// weakly: an answer that finds it gone says so instead of touching it.
class AgentTools final : public QObject {
    Q_OBJECT

public:
    using Arguments = sablemere::JSONValue::Object;
    using Completion = std::function<void(sablemere::AgentResult)>;

    /// What the engine reads besides the model, and how "wait" passes time; tests replace the clock and the
    /// timer so that no test sleeps.
    struct Environment {
        /// The history store; none where no history is kept.
        std::function<std::shared_ptr<const sablemere::HistoryStore>()> history;
        /// Whether the daily snapshot of disks is on.
        std::function<bool()> dailyScansEnabled;
        std::function<std::chrono::steady_clock::time_point()> steadyNow;
        /// Runs `work` once after `delay` on the GUI thread, unless `context` is gone by then.
        std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)> after;

        /// The steady clock and Qt's single-shot timer; no history, daily snapshots off.
        static Environment system();
    };

    /// How "scan" and "rescan" ask the model to open a place or scan it again.
    struct Opening {
        /// Opens a folder with access already held; false when that is not possible.
        std::function<bool(AppModel&, const std::string& path, bool onlyThisFolder)> openFolderIfReadable;
        std::function<void(AppModel&, const VolumeEntry&)> openVolume;
        std::function<void(AppModel&, DiskAccess access, std::optional<std::string> folder, bool compact)> openDisk;
        std::function<void(AppModel&)> rescan;

        /// The model's own ways in.
        static Opening throughModel();
    };

    /// A place a history question is asked about.
    struct HistoryPlace {
        std::string path;
        std::string volume;
        std::string relativePath;
        friend bool operator==(const HistoryPlace&, const HistoryPlace&) = default;
    };
    enum class FolderCheck { folder, notFolder, unreadable };

    static constexpr std::size_t maximumAnswerBytes = 8191;
    static constexpr std::chrono::milliseconds waitPollInterval{200};

    AgentTools(AppModel& model, bool isStandalone, Environment environment,
               Opening opening = Opening::throughModel(), QObject* parent = nullptr);
    ~AgentTools() override;

    bool isStandalone() const { return isStandalone_; }

    /// The answer to one command. Every answer passes the size check: one that cannot be made to fit
    /// becomes OUTPUT_TOO_LARGE.
    void answer(const std::string& command, const Arguments& arguments, Completion completion);

    // The commands, each answered in full; "wait" alone may complete later.
    sablemere::AgentResult status() const;
    sablemere::AgentResult scan(const Arguments& arguments);
    void wait(const Arguments& arguments, Completion completion);
    sablemere::AgentResult rescan();
    sablemere::AgentResult disks() const;
    sablemere::AgentResult changes(const Arguments& arguments) const;
    sablemere::AgentResult history(const Arguments& arguments) const;

    // Shared by the commands.
    /// The canonical path of a "path" value: text only, trimmed, "~" expanded, absolute, dot segments gone.
    std::optional<std::string> resolvePath(const sablemere::JSONValue* value) const;
    sablemere::AgentResult notInScan(std::string_view path) const;
    static sablemere::AgentResult noAccess(std::string_view path);
    /// Whether the text and the pretty JSON each stay within 8191 bytes.
    static bool fits(std::string_view text, const std::optional<sablemere::JSONValue>& structured);
    static bool fits(const sablemere::AgentResult& result) { return fits(result.text, result.structured); }
    /// "Mar 5".
    std::string dayText(sablemere::Date date) const;
    /// "Mar 5, 3:07 PM".
    std::string dateText(sablemere::Date date) const;
    /// The path with the home folder written "~".
    std::string placeText(std::string_view path) const;
    static std::string changeText(std::int64_t bytes, bool uncertain);
    static std::string signedSizeText(std::int64_t bytes);
    static std::string itemChangeText(const sablemere::SnapshotChange& change);
    static sablemere::JSONValue changeJSON(const sablemere::SnapshotChange& change);
    /// The period of a "period" value: `yesterday` for anything but a text, none for an unknown name.
    static std::optional<sablemere::HistoryPeriod> period(const sablemere::JSONValue* value);
    /// The name of a period in answers ("3-months").
    static std::string periodName(sablemere::HistoryPeriod period);
    static sablemere::AgentResult invalidPeriod();
    FolderCheck isFolder(const std::string& canonicalPath) const;
    /// The places a "path" value names, or the failure to answer.
    std::variant<std::vector<HistoryPlace>, sablemere::AgentResult> historyPlaces(const sablemere::JSONValue* value) const;

private:
    struct WaitState;
    void poll(std::shared_ptr<WaitState> state);
    sablemere::AgentResult scanStarted(const std::string& path);
    std::shared_ptr<const sablemere::HistoryStore> historyStore() const;
    std::string homePath() const;

    QPointer<AppModel> model_;
    const bool isStandalone_;
    Environment environment_;
    Opening opening_;
};

/// The failure every answer gets once the model it would read is gone (the application is quitting).
sablemere::AgentResult modelGoneAnswer();

}  // namespace ferrowind
