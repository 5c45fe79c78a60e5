/*
 * Closes the descriptor through its lister, whose full type the header lacks.
 */
#include "SablemereCore/Scan/DirectoryHandle.hpp"

#include "SablemereCore/Platform/DirectoryLister.hpp"

namespace sablemere {

DirectoryHandle::~DirectoryHandle() { lister_->closeDirectory(descriptor_); }

}  // namespace sablemere
