#pragma once
#include <atomic>
#include <functional>
#include <memory>

#include <QFuture>
#include <QThreadPool>

#include "SablemereCore/Owners/OwnerIndex.hpp"

namespace sablemere {
class OwnerNameCache;
}

namespace ferrowind {

/// The application's one owner of the owner-index cache. Every request refreshes the cache on the store's
/// own thread, one request after the other and never on the GUI thread, logs the refresh's failures and
/// answers the index. Nothing is shown to the user: the index simply lacks what could not be read.
class OwnerIndexStore {
public:
    using CacheMaker = std::function<std::unique_ptr<sablemere::OwnerIndex::Cache>()>;

    /// The process-wide store, with the cache file and the application folders of this user.
    static OwnerIndexStore& shared();

    /// `makeCache` runs once, on the store's thread, at the first request. Each index answered is handed
    /// to `names` as well, when given (the shared store feeds the shared name cache).
    explicit OwnerIndexStore(CacheMaker makeCache = defaultCache, sablemere::OwnerNameCache* names = nullptr);
    /// Waits for the requests already made.
    ~OwnerIndexStore();

    OwnerIndexStore(const OwnerIndexStore&) = delete;
    OwnerIndexStore& operator=(const OwnerIndexStore&) = delete;

    /// The index after a refresh. A caller on the GUI thread continues with `QFuture::then(context, ...)`.
    /// Once closed, an empty index at once.
    QFuture<sablemere::OwnerIndex> index();
    /// Refuses requests from now on and waits for those made: at quit, so that no refresh runs while the
    /// exit destroys the tables and caches it reads.
    void close();

    static std::unique_ptr<sablemere::OwnerIndex::Cache> defaultCache();

private:
    sablemere::OwnerIndex refresh();

    CacheMaker makeCache_;
    sablemere::OwnerNameCache* names_;
    // Created and touched only on the pool's single thread.
    std::unique_ptr<sablemere::OwnerIndex::Cache> cache_;
    std::atomic<bool> closed_{false};
    QThreadPool pool_;
};

}  // namespace ferrowind
