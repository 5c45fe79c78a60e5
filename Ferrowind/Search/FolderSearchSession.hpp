#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "SablemereCore/Maps/ColorGroup.hpp"
#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {
class ScanTree;
}

namespace ferrowind {

/// One result of a folder search: the folder and, for a colour-group lens, the group's bytes inside it.
struct FolderSearchMatch {
    sablemere::NodeID id;
    std::optional<std::int64_t> bytes;

    friend bool operator==(const FolderSearchMatch&, const FolderSearchMatch&) = default;
};

/// The one open folder search over a tree: its lens, scope, query, results, selection and hover preview.
/// The model's operations drive it; views observe it. Writes of an equal value are silent, except that
/// every write of the matches notifies. GUI thread only.
class FolderSearchSession final : public QObject {
    Q_OBJECT

public:
    struct Lens {
        enum class Kind : std::uint8_t { group, name, largest };
        Kind kind = Kind::name;
        /// Only meaningful for `group`.
        sablemere::ColorGroup group;

        static Lens name() { return Lens{Kind::name, {}}; }
        static Lens largest() { return Lens{Kind::largest, {}}; }
        static Lens ofGroup(sablemere::ColorGroup group) { return Lens{Kind::group, std::move(group)}; }
        bool isRanking() const { return kind != Kind::name; }
        friend bool operator==(const Lens& a, const Lens& b) {
            return a.kind == b.kind && (a.kind != Kind::group || a.group == b.group);
        }
    };

    enum class Phase : std::uint8_t { idle, running, finished };

    explicit FolderSearchSession(std::shared_ptr<const sablemere::ScanTree> tree, QObject* parent = nullptr);
    ~FolderSearchSession() override;

    /// Never changes: the tree on screen when the session was made.
    const std::shared_ptr<const sablemere::ScanTree>& tree() const { return tree_; }

    const Lens& lens() const { return lens_; }
    void setLens(Lens value);
    sablemere::NodeID scope() const { return scope_; }
    void setScope(sablemere::NodeID value);
    /// The field's text as typed.
    const std::string& query() const { return query_; }
    void setQuery(std::string value);
    const std::vector<FolderSearchMatch>& matches() const { return matches_; }
    void setMatches(std::vector<FolderSearchMatch> value);
    /// Adds at the end and notifies, also for none.
    void appendMatches(const std::vector<FolderSearchMatch>& more);
    std::optional<sablemere::NodeID> selected() const { return selected_; }
    void setSelected(std::optional<sablemere::NodeID> value);
    std::optional<sablemere::NodeID> hovered() const { return hovered_; }
    void setHovered(std::optional<sablemere::NodeID> value);
    Phase phase() const { return phase_; }
    void setPhase(Phase value);
    bool sortsBySize() const { return sortsBySize_; }
    void setSortsBySize(bool value);
    /// Grows by one whenever the results are thrown away; between two revisions they only grow at the end
    /// or are replaced once.
    std::int64_t revision() const { return revision_; }
    void setRevision(std::int64_t value);
    /// Grows by one when the search field is to take the keyboard focus.
    std::int64_t focusRequest() const { return focusRequest_; }
    void setFocusRequest(std::int64_t value);

    // Untracked: the pending hover preview. A new generation cancels the one waiting.
    std::int64_t hoverGeneration = 0;
    std::optional<sablemere::NodeID> hoverCandidate;
    void cancelHoverPreview() { ++hoverGeneration; }

signals:
    void lensChanged();
    void scopeChanged();
    void queryChanged();
    void matchesChanged();
    void selectedChanged();
    void hoveredChanged();
    void phaseChanged();
    void sortsBySizeChanged();
    void revisionChanged();
    void focusRequestChanged();

private:
    std::shared_ptr<const sablemere::ScanTree> tree_;
    Lens lens_ = Lens::name();
    sablemere::NodeID scope_ = sablemere::NodeID::root;
    std::string query_;
    std::vector<FolderSearchMatch> matches_;
    std::optional<sablemere::NodeID> selected_;
    std::optional<sablemere::NodeID> hovered_;
    Phase phase_ = Phase::idle;
    /// Largest first: the folders a search finds matter by what they hold.
    bool sortsBySize_ = true;
    std::int64_t revision_ = 0;
    std::int64_t focusRequest_ = 0;
};

}  // namespace ferrowind
