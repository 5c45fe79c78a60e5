#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sablemere {

class OwnerIndex;

/// The display names of installed applications by identifier, for folders named after an application.
/// Names come from the owner index handed in last; each identifier is looked up once and kept for the
/// life of the cache. Any thread.
class OwnerNameCache {
public:
    /// The process-wide cache.
    static OwnerNameCache& shared();

    OwnerNameCache() = default;
    OwnerNameCache(const OwnerNameCache&) = delete;
    OwnerNameCache& operator=(const OwnerNameCache&) = delete;

    /// The name of the application the identifier stands for, else the identifier itself. A text that is
    /// not shaped like an identifier comes back unchanged. Until an index arrives nothing is kept, so
    /// that an early miss does not stick.
    std::string name(std::string_view identifier);

    /// The index that later lookups use. Names found before stay.
    void setIndex(std::shared_ptr<const OwnerIndex> index);
    bool hasIndex() const;

    /// The name in one index: the first of the identifier's candidates that names an application.
    static std::optional<std::string> lookUp(const OwnerIndex& index, std::string_view identifier);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    mutable std::mutex mutex_;
    std::shared_ptr<const OwnerIndex> index_;
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> names_;
};

}  // namespace sablemere
