/*
 * Serves the owner index from a cache that one worker thread creates, refreshes and reads. Each
 * request becomes a queued job that refreshes the cache, passes a copy of the index to the name
 * cache if there is one, and fulfils the caller's future. Closing turns later requests into empty
 * answers and waits for the queued ones.
 */
#include "Ferrowind/Owners/OwnerIndexStore.hpp"

#include <QPromise>

#include "SablemereCore/Owners/OwnerIndexCache.hpp"
#include "SablemereCore/Owners/OwnerNameCache.hpp"
#include "SablemereCore/Platform/Logger.hpp"

namespace ferrowind {

using sablemere::OwnerIndex;

OwnerIndexStore& OwnerIndexStore::shared() {
    static OwnerIndexStore store(defaultCache, &sablemere::OwnerNameCache::shared());
    return store;
}

std::unique_ptr<OwnerIndex::Cache> OwnerIndexStore::defaultCache() {
    return std::make_unique<OwnerIndex::Cache>(OwnerIndex::Cache::defaultPersistenceURL(),
                                               OwnerIndex::Cache::defaultRoots());
}

OwnerIndexStore::OwnerIndexStore(CacheMaker makeCache, sablemere::OwnerNameCache* names)
    : makeCache_(std::move(makeCache)), names_(names) {
    // One thread: requests are served in order, and the cache is never touched by two at once.
    pool_.setMaxThreadCount(1);
    pool_.setObjectName(QStringLiteral("Ferrowind owner index"));
}

// Queued jobs use this object, so they must end before its members go.
OwnerIndexStore::~OwnerIndexStore() { pool_.waitForDone(); }

QFuture<OwnerIndex> OwnerIndexStore::index() {
    // Shared because the pool's job is a copyable std::function, while a QPromise can only be
    // moved.
    auto promise = std::make_shared<QPromise<OwnerIndex>>();
    QFuture<OwnerIndex> future = promise->future();
    promise->start();
    if (closed_.load()) {
        promise->addResult(OwnerIndex{});
        promise->finish();
        return future;
    }
    pool_.start([this, promise] {
        promise->addResult(refresh());
        promise->finish();
    });
    return future;
}

void OwnerIndexStore::close() {
    // Set before the wait, so that requests made later are answered empty instead of queued.
    closed_.store(true);
    pool_.waitForDone();
}

OwnerIndex OwnerIndexStore::refresh() {
    if (!cache_) cache_ = makeCache_();
    auto result = cache_->refresh();
    for (const auto& failure : result.failures) {
        sablemere::log(sablemere::LogCategory::performance, sablemere::LogLevel::error,
                       "owner index: " + sablemere::redacted(failure));
    }
    // The copy for the names must be made before the return below moves the index out.
    if (names_) names_->setIndex(std::make_shared<const OwnerIndex>(result.index));
    return std::move(result.index);
}

}  // namespace ferrowind
