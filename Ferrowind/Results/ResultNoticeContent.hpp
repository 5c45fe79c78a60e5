#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ferrowind/Model/ResultState.hpp"
#include "Ferrowind/Model/SnapshotSaveFailure.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

/// What one notice above a result says: its symbol and tint, its sentences, whether the scan's progress
/// line stands under them, and its one button. Made from the model's values; the view only lays it out.
struct ResultNoticeContent {
    enum class Tint { orange, blue, green, secondary };
    enum class Action { none, rescan, allowWholeDisk, stop };

    /// A symbol name of `SymbolIcons`.
    std::string symbol;
    Tint tint = Tint::blue;
    std::vector<std::string> lines;
    bool showsProgress = false;
    Action action = Action::none;

    /// What the state notice reads.
    struct State {
        std::optional<ResultState::Notice> notice;
        sablemere::Date finishedAt;
        /// The rescanning notice may show (the result view decides).
        bool showsRescan = true;
        /// Reading needs the user's grant; off, what is unread was refused by permissions or not asked
        /// for, and no grant would change it.
        bool sandboxed = true;
        bool homeFolderUnread = false;
        bool currentFolderPartlyRead = false;
        std::vector<std::string> partialCoverageNames;
        /// The running scan has not placed all items of the folder on screen yet.
        bool currentFolderUnlisted = false;
        sablemere::Date now;
    };

    /// The notice of the result's state, or of access that did not reach everything; none when all is well.
    static std::optional<ResultNoticeContent> stateNotice(const State& state,
                                                          const TextLocale& locale = TextLocale::current());
    /// The notice of items moved away since the scan; none when there are none. The total saturates.
    static std::optional<ResultNoticeContent> removalNotice(const std::map<std::string, std::int64_t>& movedOut,
                                                            bool inTrash,
                                                            const TextLocale& locale = TextLocale::current());
    /// The notice of a scan whose snapshot the history could not keep; none while the last save succeeded.
    static std::optional<ResultNoticeContent> snapshotNotKeptNotice(const std::optional<SnapshotSaveFailure>& failure);
    /// Shown while an earlier result stays on screen during its rescan.
    static ResultNoticeContent rescanNotice(sablemere::Date finishedAt, sablemere::Date now,
                                            const TextLocale& locale = TextLocale::current());

    /// "Stop", or "Stopping…" once the scan was asked to stop.
    static std::string stopTitle(bool isStopping);
    static std::string actionTitle(Action action);

    friend bool operator==(const ResultNoticeContent&, const ResultNoticeContent&) = default;
};

}  // namespace ferrowind
