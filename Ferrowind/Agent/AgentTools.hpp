#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QObject>
#include <QPointer>

#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/Agent/AgentResult.hpp"
#include "SablemereCore/Agent/JSONValue.hpp"
#include "SablemereCore/History/HistoryPeriod.hpp"
#include "SablemereCore/History/SnapshotReadingBudget.hpp"
#include "SablemereCore/Maps/ColorMode.hpp"
#include "SablemereCore/Platform/Date.hpp"
#include "SablemereCore/Platform/NameMatch.hpp"
#include "SablemereCore/Scan/NodeFlags.hpp"
#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace sablemere {
class ColorMap;
class HistoryStore;
class OwnerMapping;
class ScanTree;
class Snapshot;
struct HistorySource;
struct AlertReading;
struct SnapshotChange;
struct SpaceAlert;
}

namespace ferrowind {

class AppModel;
class ScanSource;
struct DiskAccess;
struct PaintPart;
struct VolumeEntry;

/// Answers the commands of coding agents and the command line from the model, the tree on screen and the
/// history. Lives on the GUI thread; every answer comes back through a completion that is called exactly
/// once, at once or, for a command that waits, from a later turn of the event loop. The model is held
/// weakly: an answer that finds it gone says so instead of touching it.
class AgentTools final : public QObject {
    Q_OBJECT

public:
    using Arguments = sablemere::JSONValue::Object;
    using Refusal = sablemere::SnapshotReadingBudget::Refusal;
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
        /// Whether the user's permissions let this process read the place at a path; a folder's entries need
        /// search permission as well. Tests refuse places here, since root passes every permission.
        std::function<bool(const std::string& path)> mayRead;

        /// The steady clock, Qt's single-shot timer and the process's own permissions; no history, daily
        /// snapshots off.
        static Environment system();
        /// The permission check of the running process (access(2) with the path's kind).
        static bool mayReadOnDisk(const std::string& path);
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
    static constexpr std::size_t unreadableSnapshotsNamed = 20;
    static constexpr std::chrono::milliseconds waitPollInterval{200};

    AgentTools(AppModel& model, bool isStandalone, Environment environment,
               Opening opening = Opening::throughModel(), QObject* parent = nullptr);
    ~AgentTools() override;

    bool isStandalone() const { return isStandalone_; }

    /// The answer to one command. Every answer passes the size check: one that cannot be made to fit
    /// becomes OUTPUT_TOO_LARGE. Once `askerGone` is requested nobody takes the answer: the work it started is
    /// stopped at its next step, giving back its turn and its memory, and the completion may never be called.
    void answer(const std::string& command, const Arguments& arguments, Completion completion,
                std::stop_token askerGone = {});

    // The commands; those that wait, or read the tree or the history at length, complete later.
    sablemere::AgentResult status() const;
    sablemere::AgentResult scan(const Arguments& arguments);
    void wait(const Arguments& arguments, Completion completion);
    sablemere::AgentResult rescan();
    void disks(Completion completion);
    void changes(const Arguments& arguments, Completion completion);
    void history(const Arguments& arguments, Completion completion);
    void alerts(Completion completion);
    void addAlert(const Arguments& arguments, Completion completion);
    sablemere::AgentResult removeAlert(const Arguments& arguments);
    void summary(const Arguments& arguments, Completion completion);
    sablemere::AgentResult find(const Arguments& arguments) const;
    void show(const Arguments& arguments, Completion completion);
    void types(const Arguments& arguments, Completion completion);

    // Shared by the commands.
    /// The integer under `key` (an integer, or a number without a fraction); none for anything else.
    static std::optional<std::int64_t> integerArgument(const Arguments& arguments, std::string_view key);
    /// The canonical path of a "path" value: text only, "~" expanded, absolute, dot segments gone. Blanks
    /// and line breaks at its ends are kept when the path with them names an item (`namesItem`), and
    /// trimmed otherwise.
    std::optional<std::string> resolvePath(const sablemere::JSONValue* value) const;
    /// Whether something is at the canonical path: an item on disk, or one that may be there behind a
    /// folder that cannot be searched, a node of the tree on screen, or the place of an alert rule.
    bool namesItem(const std::string& canonicalPath) const;
    /// The INVALID_PATH answer for a "path" text that is not UTF-8, which no answer could name faithfully;
    /// none for any other arguments. The command line asks it before the request is encoded.
    static std::optional<sablemere::AgentResult> invalidPathText(const Arguments& arguments);
    /// The INVALID_PATH answer for a command that takes a place and was given a "path" that names none (not
    /// text, empty, relative, "~user"); none otherwise. remove-alert, whose "path" may be a rule's ID, is
    /// never refused here. The command line asks it before it starts the application for the request.
    static std::optional<sablemere::AgentResult> unresolvedPath(std::string_view command, const Arguments& arguments);
    /// The NOT_A_FOLDER answer for a "path" whose text goes on past an item that is no folder with "/", "."
    /// or "..", which the resolution drops ("big.bin/." would otherwise be taken for "big.bin"); none
    /// otherwise.
    std::optional<sablemere::AgentResult> goesPastNonFolder(std::string_view command, const Arguments& arguments) const;
    /// The same for a home folder and a tree on screen (none: the disk alone is looked at), as the command line
    /// asks it before it starts the application.
    static std::optional<sablemere::AgentResult> goesPastNonFolder(std::string_view command, const Arguments& arguments,
                                                                   std::string_view home, const sablemere::ScanTree* tree);
    /// Where the symbolic link at the canonical path points, as the link holds it; none when no link is there.
    static std::optional<std::string> linkTarget(const std::string& canonicalPath);
    /// The answer about a symbolic link: the link as it is and where it points, which Ferrowind never follows.
    sablemere::AgentResult linkAnswer(std::string_view command, const std::string& path, std::int64_t allocated,
                                      std::int64_t logical) const;
    sablemere::AgentResult notInScan(std::string_view path) const;
    static sablemere::AgentResult noAccess(std::string_view path);
    /// Whether the text and the pretty JSON each stay within 8191 bytes.
    static bool fits(std::string_view text, const std::optional<sablemere::JSONValue>& structured);
    static bool fits(const sablemere::AgentResult& result) { return fits(result.text, result.structured); }
    /// "Mar 5"; "Mar 5, 2025" in another year than now.
    std::string dayText(sablemere::Date date) const;
    /// "Mar 5, 3:07 PM"; "Mar 5, 2025, 3:07 PM" in another year than now.
    std::string dateText(sablemere::Date date) const;
    /// What a scan of a source reads, in words: the source's name quoted, or the folders it was limited to
    /// (`ScanSource::startPlaces`) as `placeText` writes them, when it read only those.
    std::string scannedPlacesText(std::string_view sourceName, const std::vector<std::string>& places) const;
    /// The path with the home folder written "~", on one line as `nameText` writes it.
    std::string placeText(std::string_view path) const;
    /// A name from disk, or text that may hold one, as every text answer writes it: control characters and
    /// invalid bytes escaped, so that one item is always one line.
    static std::string nameText(std::string_view name);
    /// How a path the tree on screen is asked about meets its names: byte for byte while something is at the
    /// path on disk (a name of the tree that differs only in normalisation is then another item), as typed
    /// once nothing is (an item gone since the scan).
    static sablemere::NameMatch treeMatch(const std::string& path);
    /// "Ferrowind is waiting for the user to answer<when>: <title>", a sentence. The title is quoted as it is
    /// written: an alert's title quotes the names it holds already.
    static std::string waitingForUserText(std::string_view title, std::string_view when = {});
    /// The answer for a place whose stored snapshots could not be read ("<source folder>/<file>" each),
    /// naming them, instead of telling that it has none.
    sablemere::AgentResult unreadableSnapshots(std::string_view path, const std::vector<std::string>& files) const;
    /// The line an answer adds when some snapshots of the place could not be read and were left out.
    std::string unreadableSnapshotsLine(std::string_view path, const std::vector<std::string>& files) const;
    /// The answer for a place whose snapshots could not be read now for want of memory beside the snapshots that
    /// Ferrowind holds: they are not damaged, and may read later.
    sablemere::AgentResult noRoomToRead(std::string_view path, const Refusal& why) const;
    std::string noRoomToReadSentence(std::string_view path, const Refusal& why) const;
    /// The answer for a place none of whose snapshots read: the files that could not be read first, as the
    /// first true reason, and then that the rest did not fit in memory; want of memory alone otherwise.
    sablemere::AgentResult couldNotRead(std::string_view path, const std::vector<std::string>& files,
                                        const std::optional<Refusal>& noRoom) const;
    /// "unreadable_snapshots": "History/<source folder>/<file>" for each of the first `unreadableSnapshotsNamed`,
    /// and "more_unreadable_snapshots" with the number of the rest when there are more; nothing without files.
    static void addUnreadableSnapshotsJSON(sablemere::JSONValue::Object& object, const std::vector<std::string>& files);
    /// Adds `unreadableSnapshotsLine` as the last line of a text already wrapped, and "unreadable_snapshots" to
    /// the JSON object; nothing without files. Part of building each answer, so that shortening it to fit
    /// counts them.
    void addUnreadableSnapshots(sablemere::AgentResult& result, std::string_view path,
                                const std::vector<std::string>& files) const;
    /// The place as its current snapshot shows it; when no current file of it reads and some file of the
    /// place is named unreadable, as the newest dated snapshot that reads of a source whose current file did not.
    static std::optional<sablemere::Snapshot> readableSnapshot(const sablemere::HistoryStore& store,
                                                                const sablemere::HistorySource& place);
    static std::string changeText(std::int64_t bytes, bool uncertain);
    static std::string signedSizeText(std::int64_t bytes);
    static std::string itemChangeText(const sablemere::SnapshotChange& change);
    static sablemere::JSONValue changeJSON(const sablemere::SnapshotChange& change);
    /// The period of a "period" value: `yesterday` for anything but a text, none for an unknown name.
    static std::optional<sablemere::HistoryPeriod> period(const sablemere::JSONValue* value);
    /// The name of a period in answers ("3-months").
    static std::string periodName(sablemere::HistoryPeriod period);
    static sablemere::AgentResult invalidPeriod();
    /// The answer when the alert rules could not be stored; `removedBefore` lists rules that were.
    sablemere::AgentResult alertsNotSaved(std::string_view removedBefore = {}) const;
    /// What an answer adds for a change of the rules that waits for another process's lock: its text, and the
    /// "pending" member of its JSON.
    std::optional<std::pair<std::string, sablemere::JSONValue>> pendingAnswer(
        const std::optional<UserDefaults::Written::Pending>& pending) const;
    static sablemere::JSONValue addedTo(sablemere::JSONValue object, const std::string& key, sablemere::JSONValue value);
    FolderCheck isFolder(const std::string& canonicalPath) const;
    /// The listed disk a place of the history is on (`Disks::volumeFor`); a place that is gone, or out of
    /// reach, is on the disk of the nearest folder above it that is there, so that what it held can be asked.
    std::optional<VolumeEntry> placeVolume(const std::string& canonicalPath) const;
    /// The places a "path" value names, or the failure to answer.
    std::variant<std::vector<HistoryPlace>, sablemere::AgentResult> historyPlaces(const sablemere::JSONValue* value) const;
    /// "more than 90 % full", "grows by more than 1 GB over week".
    static std::string conditionText(const sablemere::SpaceAlert& rule);
    /// What the reading measured, in the condition's words; none without a value.
    std::optional<std::string> readingText(const sablemere::SpaceAlert& rule, const sablemere::AlertReading& reading) const;
    std::string alertLine(const sablemere::SpaceAlert& rule, const sablemere::AlertReading& reading) const;
    static sablemere::JSONValue alertJSON(const sablemere::SpaceAlert& rule, const sablemere::AlertReading& reading);

    // Shared by the commands that read the tree on screen.
    /// The colour maps the facts of an item are read from; each may be missing.
    struct FactMaps {
        std::shared_ptr<const sablemere::ColorMap> owner;
        std::shared_ptr<const sablemere::ColorMap> caches;
        std::shared_ptr<const sablemere::ColorMap> hidden;
        std::shared_ptr<const sablemere::ColorMap> ratio;
    };
    /// The answer when no tree is shown.
    static sablemere::AgentResult nothingScanned();
    /// The colour mode of a --color or --by name ("type", "owner", … "ratio"); none for another name.
    static std::optional<sablemere::ColorMode> colorMode(std::string_view name);
    /// "folder", "package", "file", "symlink", "alias", "volume", "other".
    static std::string_view agentKindName(sablemere::NodeKind kind);
    /// "1.25×".
    static std::string ratioText(double ratio);
    /// An item's allocated size as answers write it: "1.20 GB", "at least 1.20 GB" where something in it was not
    /// read, "unknown size" where the item itself could not be measured.
    static std::string sizeWords(std::int64_t bytes, sablemere::NodeFlags flags);
    /// The byte text, with "at least " in front for a lower bound.
    static std::string boundedSizeText(std::int64_t bytes, bool lowerBound);
    /// Lines longer than 100 characters cut into pieces of at most 96, the later ones indented by four. Text
    /// marked by `keptWhole` is never cut and never begins a later piece, so a name neither decides where a
    /// line ends nor what the next one says: a line holding a long one runs past 100 characters. The marks
    /// are removed.
    static std::string wrapAgentText(std::string_view text);
    /// Text written by `nameText` or `placeText`, marked for `wrapAgentText` to keep whole. Only for text that
    /// goes through `wrapAgentText`, which removes the marks.
    static std::string keptWhole(std::string_view text);
    static void wrapAgentLine(std::string_view line, std::vector<std::string>& pieces);
    /// The canonical path of a node of the tree.
    static std::string nodePath(const sablemere::ScanTree& tree, sablemere::NodeID node);
    /// The text suffix (" · cache · …") and the JSON members of a node's owner, caches, hidden part and ratio.
    std::pair<std::string, sablemere::JSONValue::Object> itemFacts(sablemere::NodeID node,
                                                                   const std::shared_ptr<const sablemere::ScanTree>& tree,
                                                                   const FactMaps& maps) const;
    static void addItemDates(sablemere::NodeID node, const sablemere::ScanTree& tree, sablemere::JSONValue::Object& object);
    /// One page of the groups of a colour mode, with `places` places per group; `unreadable` names the snapshot
    /// files of the place that did not read, told in the page as `addUnreadableSnapshots` tells them.
    sablemere::AgentResult groupBreakdown(std::int64_t shown, std::int64_t places, const std::string& path,
                                          sablemere::ColorMode mode, const std::string& basis, std::int64_t total,
                                          const std::vector<PaintPart>& groups, std::int64_t cursor,
                                          const sablemere::ColorMap& map, sablemere::NodeID node,
                                          const sablemere::ScanTree& tree, std::int64_t requested, bool partial,
                                          const std::vector<std::string>& unreadable = {}) const;
    /// The folder's ratio of space on disk to size, with the places of lowest and highest ratio below it.
    sablemere::AgentResult ratioBreakdown(const std::shared_ptr<const sablemere::ScanTree>& tree, sablemere::NodeID node,
                                          const sablemere::ColorMap& map, const std::string& path,
                                          const std::string& basis, std::int64_t requested, bool partial,
                                          const std::vector<std::string>& unreadable = {}) const;
    /// The facts of nodes already worked out, kept while one answer is shortened to fit.
    using FactsCache = std::map<sablemere::NodeID, std::pair<std::string, sablemere::JSONValue::Object>>;
    /// `nameLimit` above 0 shortens each listed name longer than that many characters in its middle, and lists
    /// the items without their paths.
    sablemere::AgentResult summaryResult(std::int64_t limit, const std::shared_ptr<const sablemere::ScanTree>& tree,
                                         sablemere::NodeID node, const std::string& path, bool partial,
                                         const FactMaps& maps, FactsCache* cache = nullptr,
                                         std::size_t nameLimit = 0) const;

private:
    struct WaitState;
    /// A place "changes" compared, with what changed; none when it has no two snapshots to compare.
    struct ComparedPlace;
    /// What "history" read of a place: its sizes and, for a whole disk, its daily readings.
    struct PlaceHistory;
    sablemere::AgentResult changesAnswer(const std::vector<ComparedPlace>& compared, sablemere::HistoryPeriod period,
                                         std::int64_t limit) const;
    sablemere::AgentResult historyAnswer(const HistoryPlace& place, const PlaceHistory& read) const;
    /// The list of the rules with their readings, in the same order.
    sablemere::AgentResult alertsAnswer(const std::vector<sablemere::SpaceAlert>& rules,
                                        const std::vector<sablemere::AlertReading>& readings) const;
    struct CollectingMaps {
        std::vector<sablemere::ColorMode> modes;
        std::vector<std::shared_ptr<const sablemere::ColorMap>> maps;
        std::function<void(std::vector<std::shared_ptr<const sablemere::ColorMap>>)> completion;
    };
    /// The colour maps of the modes for the tree on screen, each none when it could not be made.
    void colorMaps(std::vector<sablemere::ColorMode> modes,
                   std::function<void(std::vector<std::shared_ptr<const sablemere::ColorMap>>)> completion);
    void collectMaps(std::shared_ptr<CollectingMaps> state);
    sablemere::AgentResult typesAnswer(const Arguments& arguments, const std::shared_ptr<const sablemere::ScanTree>& tree,
                                       sablemere::NodeID node, const std::shared_ptr<const sablemere::ColorMap>& map,
                                       sablemere::ColorMode mode, const std::string& path, const std::string& basis,
                                       const std::vector<std::string>& unreadable) const;
    void poll(std::shared_ptr<WaitState> state);
    sablemere::AgentResult scanStarted(const std::string& path);
    /// Asks for a scan when opening showed the day's saved snapshot instead of one (and nothing else runs).
    void rescanStoredResult();
    /// The failure of a rescan of `source` when none of the places its scan starts from may be read
    /// (NO_ACCESS) or is there at all (INVALID_PATH); none when the rescan can read one of them.
    std::optional<sablemere::AgentResult> unreadableRoots(const ScanSource& source) const;
    std::shared_ptr<const sablemere::HistoryStore> historyStore() const;
    std::string homePath() const;

    /// The asker of the answer being started, while `answer` runs: the work an answer starts is stopped once
    /// that asker has gone.
    std::stop_token askerGone_;
    QPointer<AppModel> model_;
    const bool isStandalone_;
    Environment environment_;
    Opening opening_;
};

/// The failure every answer gets once the model it would read is gone (the application is quitting).
sablemere::AgentResult modelGoneAnswer();

}  // namespace ferrowind
