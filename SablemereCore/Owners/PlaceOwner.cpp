/*
 * Finds the folders of a scan tree that stand for an application, a game or the system, and ties
 * nodes to the place enclosing them. `Rules` judges one folder by its name and surroundings, using
 * the static name lists, and may yield a candidate. `extended` then decides whether that candidate
 * opens a new place within the chain around it. `Layout` applies both in one pass from parents to
 * children, each row first inheriting its parent's place. `chainAbove` runs the same rules over
 * the path above a scan's root, so a scan begun deep inside an application's folder still knows
 * its owner.
 */
#include "SablemereCore/Owners/PlaceOwner.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/HomeFolders.hpp"
#include "SablemereCore/Scan/NodeKind.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/ScopeResolver.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"

namespace sablemere {
namespace {

using Candidate = PlaceOwner::Candidate;
using Kind = Candidate::Kind;
using NameList = PlaceOwner::NameList;

// Searched in both directions, by `rawValue` and `kindFromRawValue`. A kind left out of the table
// would get an empty name and could not be read back.
constexpr std::array<std::pair<Kind, std::string_view>, 7> kindNames{{
    {Kind::collection, "collection"},
    {Kind::homeDot, "homeDot"},
    {Kind::appBundle, "appBundle"},
    {Kind::system, "system"},
    {Kind::game, "game"},
    {Kind::bottle, "bottle"},
    {Kind::developer, "developer"},
}};

// The name the system owner shows; its key stays "system:macos".
constexpr std::string_view systemName = "System";
constexpr std::string_view dataVolume = "/System/Volumes/Data";

// The folders that belong to the operating system. /bin, /sbin and /lib* count only where they are real
// folders: a link into /usr is no folder of a tree.
constexpr std::array<std::string_view, 10> systemFolders{"/System", "/usr",  "/etc",  "/boot",  "/bin",
                                                         "/sbin",   "/lib",  "/lib32", "/lib64", "/libx32"};

// Anchors are not folder names: they are tested against a whole path and end the walk in
// `matchesList`, so in a list they belong at the front.
bool isAnchor(std::string_view entry) { return entry == "~" || entry == "/"; }

// "/" counts as its own last component, so a scan of the whole disk has a root name. The view
// points into `path`.
std::string_view lastComponent(std::string_view path) {
    if (path == "/") return path;
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a", "/a" gives "/", and "/" gives an empty string, which `matchesList` takes as
// having no folder further up.
std::string parentPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return path.size() > 1 ? "/" : std::string();
    return std::string(path.substr(0, slash));
}

// The system folder that a canonical path lies in, if any.
std::optional<std::string_view> systemFolder(std::string_view path) {
    // Paths on the data volume begin with /System too, so they must be ruled out before the loop.
    // Reading the character after the prefix is in range, because a path that starts with the
    // prefix and differs from it is longer.
    if (path == dataVolume || (path.starts_with(dataVolume) && path[dataVolume.size()] == '/')) return std::nullopt;
    for (const auto folder : systemFolders) {
        // The slash test keeps to whole components: "/usr/lib" lies in "/usr", but "/usrlocal"
        // does not.
        if (path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/')) {
            return folder;
        }
    }
    return std::nullopt;
}

// Lets `candidate` skip resolving the canonical path of folders below the root whose name cannot
// be a system folder's. The entries drop the leading slash to compare with plain names.
const std::unordered_set<std::string_view>& systemFolderNames() {
    static const std::unordered_set<std::string_view> names = [] {
        std::unordered_set<std::string_view> result;
        for (const auto folder : systemFolders) result.insert(folder.substr(1));
        return result;
    }();
    return names;
}

// Names that end some list: a folder whose name is none of them matches no list at all.
const std::unordered_set<std::string_view>& listEndings() {
    static const std::unordered_set<std::string_view> endings = [] {
        std::unordered_set<std::string_view> result;
        for (const auto* lists : {&PlaceOwner::collections(), &PlaceOwner::homeCollectionPrefixes()}) {
            // The views point into static lists, which stay in place once built. `back` needs each
            // list to have at least one entry.
            for (const auto& list : *lists) result.insert(list.back());
        }
        result.insert(PlaceOwner::developerFolder().back());
        return result;
    }();
    return endings;
}

// Decides how a chain of places, outermost first, takes in one more. A system place starts the
// chain over, and nothing but another system place changes a chain that begins with one. A game or
// bottle goes directly under the outermost place, replacing a former second link, so a chain has
// at most two links; other kinds leave a non-empty chain as it is. For A/steamapps/common/B, where
// A is a collection place, {A} becomes {A, B}, and an application bundle inside B changes nothing.
template <class Chain, class KindOf, class Element>
Chain extended(const Chain& chain, const KindOf& kindOf, const Element& element, Kind kind) {
    if (chain.empty() || kind == Kind::system) return Chain{element};
    if (kindOf(chain.front()) == Kind::system) return chain;
    if (kind == Kind::game || kind == Kind::bottle) return Chain{chain.front(), element};
    return chain;
}

/// The candidate rules over one tree, with what they need of it worked out once.
class Rules {
public:
    Rules(const ScanTree& tree, const PlaceOwner::Environment& environment)
        : tree_(tree), environment_(environment), rootPath_(tree.rootURL().fileSystemPath()),
          rootName_(lastComponent(rootPath_)) {}

    // The root's name and path come from its URL and not from its tree entry, so they agree with
    // the path walk above the root. The root's name is a view into this object.
    std::string_view name(NodeID node) const { return node == NodeID::root ? rootName_ : tree_.name(node); }

    std::string path(NodeID node) const { return node == NodeID::root ? rootPath_ : tree_.path(node); }

    // The folder that holds the node on disk.
    std::string parentFolderPath(NodeID node) const {
        // The root's parent lies outside the tree and can be had just from the path text.
        if (node == NodeID::root) return parentPath(rootPath_);
        return path(*tree_.parent(node));
    }

    bool matches(NodeID node, const std::vector<NameList>& lists) const {
        const std::string_view nodeName = name(node);
        for (const auto& list : lists) {
            // The cheap comparison of the last name spares most folders the walk up their parents.
            if (list.back() == nodeName && matchesList(node, list)) return true;
        }
        return false;
    }

    /// The node's candidate; also whether it is a collection folder, which its children ask.
    std::optional<Candidate> candidate(NodeID node, std::optional<bool> parentIsCollection, bool& isCollection) const {
        isCollection = false;
        if (!isFolderLike(tree_.kind(node))) return std::nullopt;
        const std::string_view nodeName = name(node);
        if (listEndings().contains(nodeName)) {
            static const std::vector<NameList> developer{PlaceOwner::developerFolder()};
            if (matches(node, developer)) {
                return Candidate{"Xcode", Kind::developer, "~/Library/Developer", false};
            }
            // Collections must be tested before the prefixes: ~/.local/share is both, and taken as
            // a mere prefix it would not be marked as a collection, so its children would get no
            // candidates from it. The folder itself gets no candidate, as it holds the data of
            // many applications.
            isCollection = matches(node, PlaceOwner::collections());
            if (isCollection) return std::nullopt;
            // Without this, a folder such as ~/.local would pass the dot-folder test below and
            // become an application named "local".
            if (matches(node, PlaceOwner::homeCollectionPrefixes())) return std::nullopt;
        }
        if (node == NodeID::root || systemFolderNames().contains(nodeName)) {
            // Inside the tree a folder such as /usr/lib is part of /usr's place, not a system folder of its own.
            const std::string canonical = environment_.canonicalPath(path(node));
            const auto folder = systemFolder(canonical);
            // The root may lie anywhere below a system folder: a scan of /usr/share/doc resolves
            // to /usr and is a system place as a whole.
            if (folder && (node == NodeID::root || nodeName == "System" || canonical == *folder)) {
                return Candidate{std::string(systemName), Kind::system, std::string(*folder), false};
            }
        }
        const auto parent = tree_.parent(node);
        if (parent && (parentIsCollection ? *parentIsCollection : matches(*parent, PlaceOwner::collections()))) {
            const std::string_view parentName = name(*parent);
            // The parent is known to be a collection here, so "common" and "Bottles" can only be
            // the ends of the steamapps and CrossOver lists, not unrelated folders of that name.
            const Kind kind = parentName == "common" ? Kind::game : parentName == "Bottles" ? Kind::bottle : Kind::collection;
            // This comes before the bundle test, so "Foo.app" directly in a collection keeps its
            // full name and the collection kind, while elsewhere it becomes "Foo" with the bundle
            // kind.
            return Candidate{std::string(nodeName), kind, std::string(parentName), nodeName.ends_with(".app")};
        }
        // The length test leaves out a bare "."; ".tool" in a home folder gives "tool".
        if (nodeName.size() > 1 && nodeName.starts_with('.') && environment_.isHomeFolder(parentFolderPath(node))) {
            return Candidate{std::string(nodeName.substr(1)), Kind::homeDot, "home", nodeName.ends_with(".app")};
        }
        if (nodeName.ends_with(".app")) {
            return Candidate{std::string(nodeName.substr(0, nodeName.size() - 4)), Kind::appBundle, ".app", true};
        }
        return std::nullopt;
    }

private:
    // Walks the list from its last entry up the folders: through the tree, then on disk above its root.
    bool matchesList(NodeID node, const NameList& list) const {
        NodeID current = node;
        bool inTree = true;
        std::string onDisk;
        // Take a tree rooted at /home/x/.local, its child share and the list {"~", ".local",
        // "share"}. "share" matches the node and ".local" the root; the walk then leaves the tree
        // for /home/x, where "~" asks whether that is a home folder. A list without an anchor ends
        // at its first name and so matches at any depth.
        for (std::size_t i = list.size(); i-- > 0;) {
            const std::string_view entry = list[i];
            if (isAnchor(entry)) {
                const std::string currentPath = inTree ? path(current) : onDisk;
                return entry == "~" ? environment_.isHomeFolder(currentPath) : currentPath == "/";
            }
            if ((inTree ? name(current) : lastComponent(onDisk)) != entry) return false;
            if (i == 0) return true;
            if (inTree && current != NodeID::root) {
                current = *tree_.parent(current);
            } else {
                // The path runs out when the list asks for more folders than lie above the node,
                // which is a mismatch.
                std::string parent = parentPath(inTree ? rootPath_ : onDisk);
                if (parent.empty()) return false;
                inTree = false;
                onDisk = std::move(parent);
            }
        }
        return true;
    }

    // Both are held by reference, so a Rules object must not outlive the tree or the environment
    // it was given.
    const ScanTree& tree_;
    const PlaceOwner::Environment& environment_;
    // Must stay declared before `rootName_`: members are initialised in declaration order, and the
    // name is cut from this path.
    std::string rootPath_;
    std::string rootName_;
};

// Gives the chain of places around `url`, without its last component. The node ids in the result
// belong to a temporary tree that is gone on return, so callers may use just the candidates.
std::vector<std::pair<NodeID, Candidate>> chainAbove(const FileURL& url, const PlaceOwner::Environment& environment) {
    const std::string folder = environment.canonicalPath(url.deletingLastPathComponent().fileSystemPath());
    std::string base = "/";
    std::string_view rest = folder;
    // Folders above the data volume's mount point are never examined, and a path on it is never taken
    // for the system folder.
    if (folder == dataVolume || (folder.starts_with(dataVolume) && folder[dataVolume.size()] == '/')) {
        base = std::string(dataVolume);
        rest = std::string_view(folder).substr(dataVolume.size());
    }
    std::vector<std::string_view> pieces;
    // Empty pieces are skipped: "/a/b" yields "a" and "b", with nothing for the leading slash.
    // `min` turns a failed search into the end of the text.
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t end = std::min(rest.find('/', start), rest.size());
        if (end > start) pieces.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.empty()) return {};

    // Builds a tree with a single branch so that the rules for scanned folders apply unchanged:
    // "/a/b" becomes the root with a below it and b below a. Its row order is then the order from
    // outermost to innermost that `extended` needs.
    TreeBuilder builder(lastComponent(base), NodeKind::directory, std::nullopt, static_cast<std::int64_t>(pieces.size()) + 1);
    NodeID parent = NodeID::root;
    for (const auto piece : pieces) {
        parent = builder.append(parent, piece, NodeKind::directory, 0, 0, std::nullopt, std::nullopt, std::nullopt, false);
    }
    const auto tree = builder.finish(FileURL::directory(base), ScanCoverage::defaultCoverage(), false);
    const Rules rules(*tree, environment);
    std::vector<std::pair<NodeID, Candidate>> chain;
    const auto kindOf = [](const std::pair<NodeID, Candidate>& link) { return link.second.kind; };
    for (std::int32_t row = 0; row < tree->nodeCount(); ++row) {
        bool isCollection = false;
        if (auto found = rules.candidate(NodeID{row}, std::nullopt, isCollection)) {
            // Copied out first because the call below moves from `found`, and the order in which
            // its arguments are evaluated is not fixed.
            const Kind kind = found->kind;
            chain = extended(chain, kindOf, std::pair{NodeID{row}, std::move(*found)}, kind);
        }
    }
    return chain;
}

}  // namespace

std::string_view PlaceOwner::Candidate::rawValue(Kind kind) {
    for (const auto& [k, name] : kindNames) {
        if (k == kind) return name;
    }
    return {};
}

std::optional<Kind> PlaceOwner::Candidate::kindFromRawValue(std::string_view rawValue) {
    for (const auto& [k, name] : kindNames) {
        if (name == rawValue) return k;
    }
    return std::nullopt;
}

const PlaceOwner::Environment& PlaceOwner::Environment::system() {
    static const Environment environment{
        [](std::string_view path) { return HomeFolders::isHomeFolder(path); },
        [](std::string_view path) { return ScopeResolver::canonicalPath(path); },
    };
    return environment;
}

// The last name in a list is the folder whose children each count as a place. Lists that start
// with "~" or "/" match at that one spot; the others, such as Library/Caches, match under any
// parent.
const std::vector<PlaceOwner::NameList>& PlaceOwner::collections() {
    static const std::vector<NameList> lists{
        {"Library", "Application Support"},
        {"Library", "Caches"},
        {"Library", "Containers"},
        {"Library", "Group Containers"},
        {"Library", "Logs"},
        {"Library", "HTTPStorages"},
        {"Library", "Saved Application State"},
        {"Library", "WebKit"},
        {"steamapps", "common"},
        {"CrossOver", "Bottles"},
        {"~", ".cache"},
        {"~", ".config"},
        {"~", ".local", "share"},
        {"~", ".local", "state"},
        // Where Linux keeps one folder per application or service, named after it.
        {"~", ".var", "app"},
        {"~", "snap"},
        {"~", ".local", "share", "flatpak", "app"},
        {"/", "var", "lib", "flatpak", "app"},
        {"/", "snap"},
        {"/", "opt"},
        {"/", "var", "lib"},
        {"/", "var", "cache"},
        {"/", "var", "log"},
    };
    return lists;
}

const std::vector<PlaceOwner::NameList>& PlaceOwner::homeCollectionPrefixes() {
    static const std::vector<NameList> prefixes = [] {
        std::vector<NameList> result;
        for (const auto& list : collections()) {
            if (!isAnchor(list.front())) continue;
            // {"~", ".local", "share"} contributes {"~"} and {"~", ".local"}. Lists without an
            // anchor were skipped above, since their leading folders are not tied to a home or to
            // the root.
            for (std::size_t length = 1; length < list.size(); ++length) {
                NameList prefix(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(length));
                if (std::find(result.begin(), result.end(), prefix) == result.end()) result.push_back(std::move(prefix));
            }
        }
        return result;
    }();
    return prefixes;
}

const PlaceOwner::NameList& PlaceOwner::developerFolder() {
    static const NameList list{"~", "Library", "Developer"};
    return list;
}

// Each call sets up a fresh Rules with its copy of the root path; loops over a tree should keep
// one, as `collectionFolders` does.
bool PlaceOwner::matches(NodeID node, const ScanTree& tree, const std::vector<NameList>& lists,
                         const Environment& environment) {
    return Rules(tree, environment).matches(node, lists);
}

bool PlaceOwner::isCollection(NodeID node, const ScanTree& tree, const Environment& environment) {
    return matches(node, tree, collections(), environment);
}

std::vector<NodeID> PlaceOwner::collectionFolders(const ScanTree& tree, const Environment& environment) {
    const Rules rules(tree, environment);
    const auto& kinds = tree.kinds();
    std::vector<NodeID> folders;
    for (std::int32_t row = 0; row < tree.nodeCount(); ++row) {
        const NodeID node{row};
        // The kind and the name set are checked first, so the walk up the parents runs for few
        // folders. The result is in ascending row order.
        if (isFolderLike(kinds[static_cast<std::size_t>(row)]) && listEndings().contains(rules.name(node)) &&
            rules.matches(node, collections())) {
            folders.push_back(node);
        }
    }
    return folders;
}

std::optional<PlaceOwner::Candidate> PlaceOwner::candidate(NodeID node, const ScanTree& tree,
                                                           const Environment& environment) {
    bool isCollection = false;
    return Rules(tree, environment).candidate(node, std::nullopt, isCollection);
}

std::vector<PlaceOwner::Candidate> PlaceOwner::extendedChain(const std::vector<Candidate>& chain,
                                                             const Candidate& candidate) {
    return extended(chain, [](const Candidate& c) { return c.kind; }, candidate, candidate.kind);
}

std::vector<PlaceOwner::Candidate> PlaceOwner::ancestorCandidates(const FileURL& url, const Environment& environment) {
    std::vector<Candidate> result;
    // Drops the node ids, which mean nothing outside the temporary tree.
    for (auto& [node, candidate] : chainAbove(url, environment)) result.push_back(std::move(candidate));
    return result;
}

std::vector<std::string> PlaceOwner::candidateNames(NodeID node, const ScanTree& tree, const Environment& environment) {
    // Extending depends on order, so the chain above the root comes first and the ancestors inside
    // the tree continue it.
    std::vector<Candidate> chain = ancestorCandidates(tree.rootURL(), environment);
    const Rules rules(tree, environment);
    auto ancestors = tree.ancestors(node);
    ancestors.pop_back();
    for (const NodeID ancestor : ancestors) {
        bool isCollection = false;
        if (const auto found = rules.candidate(ancestor, std::nullopt, isCollection)) chain = extendedChain(chain, *found);
    }
    std::vector<std::string> names;
    names.reserve(chain.size());
    for (auto& candidate : chain) names.push_back(std::move(candidate.name));
    return names;
}

// Rows and node ids have a meaning for one tree alone, so identity is compared and not content.
bool PlaceOwner::Layout::isFor(const ScanTree& scanTree) const { return treeIdentity == scanTree.identity(); }

PlaceOwner::Layout::Layout(const ScanTree& tree, const Environment& environment)
    : treeIdentity(tree.identity()) {
    const std::int32_t count = tree.nodeCount();
    // -1 stands for no enclosing place; other values are positions in `places`.
    boundaries.assign(static_cast<std::size_t>(count), -1);
    if (count == 0) return;
    // Per place, the kind of its chain's outermost place, which decides how a chain extends.
    std::vector<Kind> outermostKinds;
    // Appends to both lists together, so that one position serves for the place and for its
    // outermost kind.
    const auto addPlace = [&](NodeID node, Candidate candidate, std::vector<NodeID> chain, Kind outermost) {
        places.push_back(Place{node, std::move(candidate), std::move(chain)});
        outermostKinds.push_back(outermost);
        return static_cast<std::int32_t>(places.size() - 1);
    };

    // `chainAbove` drops the last component, so a dummy one is appended to have the root folder
    // itself examined.
    const auto surroundings = chainAbove(tree.rootURL().appending("_", false), environment);
    if (!surroundings.empty()) {
        // Only the innermost surrounding place is kept, standing at the root as a chain of one
        // link, so its kind is also the outermost.
        const Kind kind = surroundings.back().second.kind;
        boundaries[0] = addPlace(NodeID::root, surroundings.back().second, {NodeID::root}, kind);
    }

    const Rules rules(tree, environment);
    const auto& parents = tree.parents();
    const auto& kinds = tree.kinds();
    // Whether each folder is a collection, worked out when the folder is visited, for its children.
    std::vector<bool> collection(static_cast<std::size_t>(count), false);
    const std::vector<NodeID> none;
    for (std::int32_t row = 0; row < count; ++row) {
        const auto index = static_cast<std::size_t>(row);
        // Relies on a parent's row coming before its children's: the parent's boundary and its
        // entry in `collection` must be final by now. Files take this inherited boundary and are
        // done.
        const std::int32_t boundary = row == 0 ? boundaries[0] : boundaries[static_cast<std::size_t>(parents[index])];
        boundaries[index] = boundary;
        if (!isFolderLike(kinds[index])) continue;
        const NodeID node{row};
        bool isCollection = false;
        auto found = rules.candidate(node, row == 0 ? std::optional<bool>() : std::optional<bool>(collection[static_cast<std::size_t>(parents[index])]),
                                     isCollection);
        collection[index] = isCollection;
        if (!found) continue;
        // Refers into `places`, which `addPlace` may reallocate, so it must not be used after the
        // call at the end of the loop.
        const std::vector<NodeID>& enclosing = boundary >= 0 ? places[static_cast<std::size_t>(boundary)].chain : none;
        const Kind outer = boundary >= 0 ? outermostKinds[static_cast<std::size_t>(boundary)] : found->kind;
        const auto kindOf = [outer](NodeID) { return outer; };
        std::vector<NodeID> chain = extended(enclosing, kindOf, node, found->kind);
        // An unchanged chain means the candidate is part of the place around it, as with an
        // application bundle inside an application's folder, and the inherited boundary stands.
        if (chain == enclosing) continue;
        // A new chain of one link starts at this node, so its own kind is the outermost; with two
        // links the first one was carried over.
        const Kind chainOuter = chain.size() == 1 ? found->kind : outer;
        boundaries[index] = addPlace(node, std::move(*found), std::move(chain), chainOuter);
    }
}

}  // namespace sablemere
