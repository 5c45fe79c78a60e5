#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ferrowind/HistoryViews/ChangeLabel.hpp"
#include "Ferrowind/Map/PaintPart.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "SablemereCore/History/PlaceChange.hpp"
#include "SablemereCore/History/SnapshotChange.hpp"
#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace ferrowind {

struct InspectorInput;

/// What the inspector of one item shows, section by section, as plain texts, flags and rows: the widgets
/// only draw it. An absent section is none. Made anew for every update.
struct InspectorContent {
    /// The sections in the order they stand.
    enum class Section { header, sizes, chain, details, actions, content, colorMode, changes, forecast, unreadable };

    struct Header {
        sablemere::NodeKind kind = sablemere::NodeKind::file;
        /// The node's own name, which picks its icon.
        std::string name;
        std::string title;
        std::string facts;
        friend bool operator==(const Header&, const Header&) = default;
    };

    struct Sizes {
        std::string size;
        std::string sizeHelp;
        /// The explanation of the warning beside the size; none when no warning shows.
        std::optional<std::string> warning;
        std::string caption;
        friend bool operator==(const Sizes&, const Sizes&) = default;
    };

    /// The row that leads to where most of a folder lies.
    struct Chain {
        sablemere::NodeID target;
        std::string title;
        /// The folders on the way, joined with " › ".
        std::string names;
        std::string help;
        friend bool operator==(const Chain&, const Chain&) = default;
    };

    struct Details {
        struct Logical {
            std::string text;
            std::optional<std::int64_t> bytes;
            friend bool operator==(const Logical&, const Logical&) = default;
        };
        struct Row {
            std::string label;
            std::string value;
            friend bool operator==(const Row&, const Row&) = default;
        };
        std::string path;
        std::optional<Logical> logical;
        std::vector<Row> dates;
        std::optional<std::string> note;
        friend bool operator==(const Details&, const Details&) = default;
    };

    struct Actions {
        enum class Open { none, folder, packageContents };
        Open open = Open::none;
        friend bool operator==(const Actions&, const Actions&) = default;
    };

    /// What a folder is made of in one colour mode: a bar of every part and rows for the first six.
    struct Composition {
        static constexpr std::size_t rowLimit = 6;
        struct Row {
            PaintPart part;
            std::string title;
            std::string size;
            std::string help;
            /// Whether the title opens the folder search for its group.
            bool isEnabled = false;
            friend bool operator==(const Row&, const Row&) = default;
        };
        std::string title;
        std::vector<PaintPart> parts;
        /// The parts' bytes added up (held at the largest value), at least 1.
        std::int64_t total = 1;
        std::vector<Row> rows;
        /// "1 more · 12 MB" after six rows.
        std::optional<std::string> more;
        friend bool operator==(const Composition&, const Composition&) = default;
    };

    struct Changes {
        /// One place of "Grew most:".
        struct Growth {
            sablemere::SnapshotChange change;
            /// The place in the tree on screen; none disables its button.
            std::optional<sablemere::NodeID> node;
            std::string help;
            /// The copy-path control shows while the pointer is on the row.
            bool isRevealed = false;
            friend bool operator==(const Growth&, const Growth&) = default;
        };
        std::string title;
        sablemere::PlaceChange change;
        ChangeLabel label;
        std::string labelHelp;
        /// The place the label's hover focuses on the map.
        std::string focusPath;
        std::optional<std::string> warning;
        std::optional<std::string> partialNote;
        std::vector<Growth> grewMost;
        std::optional<std::string> largest;
        std::optional<std::string> outside;
        /// One of the two snapshots was made before folders' own blocks were counted.
        std::optional<std::string> folderBlocks;
        bool showChangesEnabled = false;
        friend bool operator==(const Changes&, const Changes&) = default;
    };

    struct Forecast {
        std::string sentence;
        std::string help;
        friend bool operator==(const Forecast&, const Forecast&) = default;
    };

    struct Unreadable {
        /// The full form lists what the tree could not read; the short one only sums up a saved result.
        bool isFull = true;
        std::optional<std::string> text;
        /// The help on the kinds of unreadable places (full form).
        bool showsHelp = false;
        bool showsIssuesButton = false;
        /// What a saved result knows of its unread items (short form).
        ResultState::ReadIssues readIssues;
        /// "Rescan" (short form).
        bool rescanEnabled = false;
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };

    sablemere::NodeID node;
    bool isRoot = false;
    bool isCurrentRoot = false;
    Header header;
    Sizes sizes;
    std::optional<Chain> chain;
    Details details;
    Actions actions;
    std::optional<Composition> content;
    std::optional<Composition> colorMode;
    std::optional<Changes> changes;
    std::optional<Forecast> forecast;
    std::optional<Unreadable> unreadable;

    /// The one-item inspector of the input's node; the input must hold a tree.
    static InspectorContent make(const InspectorInput& input);
    /// The sections present, in order.
    std::vector<Section> sections() const;

    // The pieces, each from the same input.
    static Header makeHeader(const InspectorInput& input);
    static Sizes makeSizes(const InspectorInput& input);
    static std::optional<Chain> makeChain(const InspectorInput& input);
    static Details makeDetails(const InspectorInput& input);
    static Actions makeActions(const InspectorInput& input);
    static std::optional<Composition> makeContent(const InspectorInput& input);
    static std::optional<Composition> makeColorMode(const InspectorInput& input);
    static std::optional<Changes> makeChanges(const InspectorInput& input);
    static std::optional<Forecast> makeForecast(const InspectorInput& input);
    static std::optional<Unreadable> makeUnreadable(const InspectorInput& input);
    /// The rows of a composition; `mayFindFolders` lets the titles open the folder search.
    static Composition composition(std::string title, std::vector<PaintPart> parts, bool mayFindFolders,
                                   const InspectorInput& input);

    friend bool operator==(const InspectorContent&, const InspectorContent&) = default;
};

}  // namespace ferrowind
