#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Ferrowind/Map/HSBColor.hpp"
#include "Ferrowind/Map/HoverTarget.hpp"
#include "Ferrowind/Map/MapPaint.hpp"
#include "Ferrowind/Platform/TextLocale.hpp"
#include "SablemereCore/History/PlaceChange.hpp"
#include "SablemereCore/Scan/InaccessibleSummary.hpp"
#include "SablemereCore/Scan/NodeID.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"

namespace sablemere {
class ScanTree;
class SnapshotComparison;
}  // namespace sablemere

namespace ferrowind {

/// What the hover card says about whatever the pointer is over on the map or the legend, as texts and
/// colours: the card draws it, the agent could read it. Made anew for every hover.
struct HoverCardContent {
    /// The icon before a title, by its symbol name.
    enum class Symbol { none, squareGrid, questionCircle, lockCircle, circleDashed, arrowUpCircle };

    struct Input {
        std::shared_ptr<const sablemere::ScanTree> tree;
        /// The folder the shares refer to.
        sablemere::NodeID root;
        std::string rootName;
        std::optional<HoverTarget> hover;
        bool isScanning = false;
        MapPaint paint;
        /// The comparison of the current history period, if any.
        std::shared_ptr<const sablemere::SnapshotComparison> comparison;
        sablemere::InaccessibleSummary inaccessible;
        bool isDark = false;
        sablemere::Date now;
        TextLocale locale = TextLocale::current();
        /// "belongs to <app>" or "part of <a › b>" for a node; none without one.
        std::function<std::optional<std::string>(sablemere::NodeID)> ownerText;
    };

    /// Nothing hovered: a one-line hint.
    struct Hint {
        std::string text;
        friend bool operator==(const Hint&, const Hint&) = default;
    };
    struct Node {
        sablemere::NodeID node;
        sablemere::NodeKind kind = sablemere::NodeKind::file;
        std::string name;
        std::string size;
        std::string share;
        std::optional<std::string> detail;
        HSBColor swatch;
        std::string path;
        /// Folders and packages with a known change in the comparison, not an unchanged one.
        std::optional<sablemere::PlaceChange> change;
        std::string action;
        friend bool operator==(const Node&, const Node&) = default;
    };
    /// Small objects, unaccounted or available space, or the centre disc: a title with an icon and a line.
    struct Labelled {
        Symbol symbol = Symbol::none;
        std::string title;
        bool titleIsSecondary = false;
        std::optional<std::string> explanation;
        friend bool operator==(const Labelled&, const Labelled&) = default;
    };
    struct Category {
        HSBColor swatch;
        std::string title;
        std::string size;
        std::string share;
        std::string explanation;
        friend bool operator==(const Category&, const Category&) = default;
    };

    std::variant<Hint, Node, Labelled, Category> value;

    static HoverCardContent make(const Input& input);
    /// The content category, format and owner of a node, joined by " · "; none when nothing is known.
    static std::optional<std::string> contentLine(sablemere::NodeID node, const Input& input);
    static std::string unaccountedExplanation(const sablemere::InaccessibleSummary& summary, bool isScanning);

    friend bool operator==(const HoverCardContent&, const HoverCardContent&) = default;
};

}  // namespace ferrowind
