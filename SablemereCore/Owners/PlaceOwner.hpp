#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Scan/NodeID.hpp"

namespace sablemere {

class ScanTree;
struct FileURL;

/// The owner places of a scan tree: folders whose position or name says whom they belong to (a folder
/// in a cache or config collection, a dot-folder in a home folder, an installed application's folder,
/// the system folders). Pure computation on immutable trees; any thread.
struct PlaceOwner {
    PlaceOwner() = delete;

    /// What one folder offers to the owner matching.
    struct Candidate {
        enum class Kind { collection, homeDot, appBundle, system, game, bottle, developer };

        std::string name;
        Kind kind = Kind::collection;
        /// What the place sits in: the collection folder's name, "home", ".app", the system folder
        /// ("/usr", "/etc"...) or "~/Library/Developer".
        std::string collection;
        bool isBundle = false;

        static std::string_view rawValue(Kind kind);
        static std::optional<Kind> kindFromRawValue(std::string_view rawValue);

        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    /// One owner place of a tree.
    struct Place {
        NodeID node;
        Candidate candidate;
        /// The place folders that own the place, outermost first: the place alone, or the enclosing
        /// place and the place for a game or a bottle inside another place.
        std::vector<NodeID> chain;

        friend bool operator==(const Place&, const Place&) = default;
    };

    /// What the rules ask of the machine, so that tests can give a home folder of their own.
    struct Environment {
        std::function<bool(std::string_view path)> isHomeFolder;
        std::function<std::string(std::string_view path)> canonicalPath;

        static const Environment& system();
    };

    /// The places of one tree.
    struct Layout {
        /// Per node, the index in `places` of the place that encloses it (its own folder included), or
        /// -1 for none.
        std::vector<std::int32_t> boundaries;
        /// A place standing for the root's surroundings first, then the others in node order.
        std::vector<Place> places;
        /// The identity of the tree it was made for (`ScanTree::identity`); 0 for none.
        std::uint64_t treeIdentity = 0;

        /// Whether it was made for this very tree: another tree of as many rows has other places.
        bool isFor(const ScanTree& scanTree) const;

        Layout() = default;
        explicit Layout(const ScanTree& tree, const Environment& environment = Environment::system());

        friend bool operator==(const Layout&, const Layout&) = default;
    };

    /// A folder-name list from outer to inner; "~" stands for a home folder, "/" for the file-system root.
    using NameList = std::vector<std::string_view>;

    /// The collection folders whose members each belong to one owner: the library collections, the
    /// game and bottle folders, the XDG folders in a home folder, and the Linux per-application stores.
    static const std::vector<NameList>& collections();
    /// Every proper prefix of the anchored collections: such a folder ("~/.local", "/var/lib/flatpak")
    /// belongs to no owner, so that it cannot swallow the places below it.
    static const std::vector<NameList>& homeCollectionPrefixes();
    static const NameList& developerFolder();

    static std::optional<Candidate> candidate(NodeID node, const ScanTree& tree,
                                              const Environment& environment = Environment::system());
    static bool isCollection(NodeID node, const ScanTree& tree, const Environment& environment = Environment::system());
    /// Every collection folder of the tree, in node order: one pass instead of a question per node.
    static std::vector<NodeID> collectionFolders(const ScanTree& tree, const Environment& environment = Environment::system());
    /// Whether the node ends one of the lists; above the tree's root the folders on disk continue.
    static bool matches(NodeID node, const ScanTree& tree, const std::vector<NameList>& lists,
                        const Environment& environment = Environment::system());
    /// The chain that a new place would own inside the enclosing chain.
    static std::vector<Candidate> extendedChain(const std::vector<Candidate>& chain, const Candidate& candidate);
    /// The candidates of the folders above the URL, outermost first.
    static std::vector<Candidate> ancestorCandidates(const FileURL& url,
                                                     const Environment& environment = Environment::system());
    /// The names of the places above the node, outermost first.
    static std::vector<std::string> candidateNames(NodeID node, const ScanTree& tree,
                                                   const Environment& environment = Environment::system());
};

}  // namespace sablemere
