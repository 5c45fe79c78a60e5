/*
 * Stores a folder's path as a chain of names linked upwards through shared parents. `string` walks
 * the chain from the folder to its start and then writes the names in reverse. The destructor
 * takes the chain apart in a loop, since a deep one would otherwise recurse once per folder.
 */
#include "SablemereCore/Scan/FolderPath.hpp"

#include <vector>

namespace sablemere {

std::shared_ptr<const FolderPath> FolderPath::root(std::string fullPath) {
    return std::make_shared<const FolderPath>(nullptr, std::move(fullPath));
}

std::shared_ptr<const FolderPath> FolderPath::child(std::shared_ptr<const FolderPath> parent, std::string_view name) {
    return std::make_shared<const FolderPath>(std::move(parent), std::string(name));
}

FolderPath::FolderPath(std::shared_ptr<const FolderPath> parent, std::string name)
    : parent_(std::move(parent)), name_(std::move(name)) {}

FolderPath::~FolderPath() {
    // Detach each parent that only this chain holds before it dies, so that destroying it does not
    // recurse into its own parent.
    std::shared_ptr<const FolderPath> next = std::move(parent_);
    // The loop stops at the first parent that someone else still holds; letting go of `next` then
    // only drops one reference.
    while (next && next.use_count() == 1) {
        std::shared_ptr<const FolderPath> after = std::move(next->parent_);
        next = std::move(after);
    }
}

std::string FolderPath::string() const {
    std::vector<const FolderPath*> chain;
    std::size_t length = 0;
    for (const FolderPath* p = this; p != nullptr; p = p->parent_.get()) {
        chain.push_back(p);
        // One extra byte per name leaves room for its slash, so the text is built without growing
        // the buffer.
        length += p->name_.size() + 1;
    }
    std::string path;
    path.reserve(length);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // A start folder of "/" already ends in a slash: "/" and "usr" give "/usr".
        if (it != chain.rbegin() && (path.empty() || path.back() != '/')) path += '/';
        path += (*it)->name_;
    }
    return path;
}

std::string FolderPath::joining(std::string_view name) const { return joinedPath(string(), name); }

std::string joinedPath(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path.append(name);
    return path;
}

}  // namespace sablemere
