#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace sablemere {

/// The full path of a folder being scanned, as raw bytes. Each folder holds only its own name and shares
/// its parent's path, so a path 100000 folders deep costs one name per folder; the text is put together
/// only when someone asks for it (a progress poll, an unreadable item).
class FolderPath {
public:
    /// A start folder, by its full path.
    static std::shared_ptr<const FolderPath> root(std::string fullPath);
    /// `name` inside `parent`.
    static std::shared_ptr<const FolderPath> child(std::shared_ptr<const FolderPath> parent, std::string_view name);

    FolderPath(std::shared_ptr<const FolderPath> parent, std::string name);
    // Releases a long chain of parents without one stack frame per folder.
    ~FolderPath();
    FolderPath(const FolderPath&) = delete;
    FolderPath& operator=(const FolderPath&) = delete;

    /// The full path.
    std::string string() const;
    /// The full path of `name` inside this folder: one "/" between them, none added after "/".
    std::string joining(std::string_view name) const;

    const std::string& name() const { return name_; }

private:
    mutable std::shared_ptr<const FolderPath> parent_;
    std::string name_;
};

/// `folder` + "/" + `name`, with a single "/" when the folder is "/".
std::string joinedPath(std::string_view folder, std::string_view name);

}  // namespace sablemere
