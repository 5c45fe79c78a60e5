// scan_bench PATH [--workers N]: scans PATH with the real FileScanner, content map included, and prints
// the item count, the allocated total, wall seconds, processor seconds, the peak resident memory and the
// resident memory once the scanner is gone and only its result is held (both also per million items), one
// figure per line. Without --workers the scan tunes its own worker count, as the application's do.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

#include "SablemereCore/Platform/MemoryTrim.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int usage() {
    std::cerr << "usage: scan_bench PATH [--workers N]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace sablemere;
    if (argc < 2) return usage();
    std::string path = argv[1];
    ScanWorkers workers = ScanWorkers::adaptive();
    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--workers" && i + 1 < argc) {
            const auto count = parseInt64(argv[++i]);
            if (!count || *count < 1 || *count > 1024) return usage();
            workers = ScanWorkers::fixed(static_cast<int>(*count));
        } else {
            return usage();
        }
    }

    // The allocator set up as the application sets it up: what the scan leaves behind depends on it.
    MemoryTrim::setUpAllocator();
    const auto begin = std::chrono::steady_clock::now();
    auto scanner = FileScanner::make(FileURL::directory(path), ScanCoverage::defaultCoverage(), workers, false,
                                     ScanPriority::userInitiated);
    std::promise<ScanOutcome> done;
    auto outcome = done.get_future();
    scanner->start([&done](ScanOutcome result) { done.set_value(std::move(result)); });
    const ScanOutcome result = outcome.get();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    scanner.reset();
    const double resident = residentMiB();

    struct rusage usageSelf;
    getrusage(RUSAGE_SELF, &usageSelf);
    if (!result.tree) {
        std::cerr << "scan_bench: the root could not be read\n";
        return 1;
    }
    const double peak = static_cast<double>(usageSelf.ru_maxrss) / 1024.0;
    const double millions = static_cast<double>(std::max<std::int64_t>(result.itemCount, 1)) / 1e6;
    std::cout << "items " << result.itemCount << '\n'
              << "allocated " << result.tree->allocated(NodeID::root) << '\n'
              << "wall_seconds " << fixedDecimal(wall, 3) << '\n'
              << "cpu_seconds " << fixedDecimal(seconds(usageSelf.ru_utime) + seconds(usageSelf.ru_stime), 3) << '\n'
              << "peak_rss_mib " << fixedDecimal(peak, 1) << '\n'
              << "resident_mib " << fixedDecimal(resident, 1) << '\n'
              << "peak_mib_per_million_items " << fixedDecimal(peak / millions, 1) << '\n'
              << "resident_mib_per_million_items " << fixedDecimal(resident / millions, 1) << '\n';
    if (!result.isCompleted()) std::cerr << "scan_bench: the scan did not complete\n";
    return result.isCompleted() ? 0 : 1;
}
