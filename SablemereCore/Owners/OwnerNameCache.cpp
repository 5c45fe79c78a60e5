#include "SablemereCore/Owners/OwnerNameCache.hpp"

#include "SablemereCore/Owners/OwnerIndex.hpp"
#include "SablemereCore/Owners/PlaceOwnerIdentifier.hpp"
#include "SablemereCore/Platform/Text.hpp"

namespace sablemere {

OwnerNameCache& OwnerNameCache::shared() {
    static OwnerNameCache cache;
    return cache;
}

std::string OwnerNameCache::name(std::string_view identifier) {
    if (!PlaceOwnerIdentifier::isBundleIdentifierLike(identifier)) return std::string(identifier);
    std::shared_ptr<const OwnerIndex> index;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = names_.find(identifier); found != names_.end()) return found->second;
        index = index_;
    }
    if (!index) return std::string(identifier);

    // The index is read without the lock: two threads may both look a new identifier up, and the later
    // store wins with the same name.
    std::string name = lookUp(*index, identifier).value_or(std::string(identifier));
    std::lock_guard lock(mutex_);
    names_.insert_or_assign(std::string(identifier), name);
    return name;
}

void OwnerNameCache::setIndex(std::shared_ptr<const OwnerIndex> index) {
    std::lock_guard lock(mutex_);
    index_ = std::move(index);
}

bool OwnerNameCache::hasIndex() const {
    std::lock_guard lock(mutex_);
    return index_ != nullptr;
}

std::optional<std::string> OwnerNameCache::lookUp(const OwnerIndex& index, std::string_view identifier) {
    // Identifiers are only ever keys of the index: a folder's name never becomes a path to read.
    for (const auto& candidate : PlaceOwnerIdentifier::candidates(identifier)) {
        const auto found = index.apps().find(composedForm(candidate));
        if (found == index.apps().end()) continue;
        const OwnerIndex::App& app = found->second;
        return app.name.empty() ? app.id : app.name;
    }
    return std::nullopt;
}

}  // namespace sablemere
