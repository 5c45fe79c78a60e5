#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "Ferrowind/MenuBar/DailyScans.hpp"
#include "Ferrowind/Sources/ScanSource.hpp"
#include "SablemereCore/Platform/Date.hpp"

namespace ferrowind {

/// The daily pass under way: what it was asked with, who waits for it, and the disk it scans now.
struct DailyScans::Pass {
    std::uint64_t id = 0;
    bool manual = false;
    std::function<bool()> shouldDefer;
    std::vector<std::function<void(PassResult)>> waiters;
    std::vector<VolumeEntry> volumes;
    std::size_t next = 0;
    sablemere::Date now;
    bool cancelled = false;
    std::shared_ptr<sablemere::FileScanner> scanner;
    std::shared_ptr<ScanSource> source;
};

}  // namespace ferrowind
