#pragma once

namespace sablemere {

class DirectoryLister;

/// One open folder descriptor, closed when the last holder lets go: the folder's listings and the tasks of
/// its subfolders, which are opened relative to it. The lister must outlive the handle (the scanner that
/// owns both makes sure of it).
class DirectoryHandle {
public:
    DirectoryHandle(const DirectoryLister& lister, int descriptor) : lister_(&lister), descriptor_(descriptor) {}
    ~DirectoryHandle();
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;

    int descriptor() const { return descriptor_; }

private:
    const DirectoryLister* lister_;
    int descriptor_;
};

}  // namespace sablemere
