// rescan_memory [PATH] [--rounds N] [--no-trim] [--library-allocator]: resident memory over repeated rescans of PATH (/usr by
// default), done as the application does them: the real scanner with its previews polled every quarter
// second, the snapshot of each finished scan made and encoded on a thread of its own, and the tree on show
// released only when the next one replaces it. After each round it waits for the memory trim that the
// releases ask for, then prints the resident set and the allocator's figures; at the end the resident set
// after the second round, the highest and the last after it, and the growth to each in percent. The
// allocator is set up as the application sets it up (large blocks mapped, shared arenas). --no-trim switches
// the trim off and --library-allocator leaves the C library's allocator as it comes, to measure what each
// saves (the glibc tunables, such as MALLOC_ARENA_MAX, then act as usual).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "SablemereCore/History/Snapshot.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/MemoryTrim.hpp"
#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/ScanOutcome.hpp"
#include "SablemereCore/Scan/ScanPreview.hpp"
#include "SablemereCore/Scan/ScanProgress.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

using namespace sablemere;

namespace {

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string mib(double value) { return fixedDecimal(value, 1); }

int usage() {
    std::cerr << "usage: rescan_memory [PATH] [--rounds N] [--no-trim] [--library-allocator]\n";
    return 2;
}

/// One rescan; the tree it made, or none when the scan did not complete.
std::shared_ptr<const ScanTree> rescan(const std::string& path) {
    auto scanner = FileScanner::make(FileURL::directory(path), ScanCoverage::defaultCoverage(), ScanWorkers::adaptive(),
                                     true, ScanPriority::userInitiated);
    std::promise<ScanOutcome> done;
    auto outcome = done.get_future();
    scanner->start([&done](ScanOutcome result) { done.set_value(std::move(result)); });
    // The model holds the latest preview between its polls.
    std::shared_ptr<const ScanPreview> shownPreview;
    while (outcome.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready) {
        shownPreview = scanner->progress().latestPreview();
    }
    ScanOutcome result = outcome.get();
    shownPreview.reset();
    if (!result.isCompleted() || !result.tree) return nullptr;
    // The history write: the snapshot and both its file forms, made off the GUI thread.
    std::thread([tree = result.tree, content = result.content] {
        const auto snapshot = Snapshot::ofScan(*tree, content.get(), 10'000'000, SystemClock().now(), std::nullopt,
                                               Calendar::utc());
        const auto encoded = Snapshot::Encoded::make(snapshot);
        if (!encoded) std::cerr << "rescan_memory: the snapshot could not be encoded\n";
    }).join();
    return result.tree;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = "/usr";
    int rounds = 40;
    bool libraryAllocator = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) {
            const auto count = parseInt64(argv[++i]);
            if (!count || *count < 3 || *count > 10000) return usage();
            rounds = static_cast<int>(*count);
        } else if (argument == "--no-trim") {
            MemoryTrim::setEnabled(false);
        } else if (argument == "--library-allocator") {
            libraryAllocator = true;
        } else if (!argument.starts_with("-")) {
            path = std::string(argument);
        } else {
            return usage();
        }
    }

    // As the application does at start.
    if (!libraryAllocator) MemoryTrim::setUpAllocator();
    std::shared_ptr<const ScanTree> shown;
    std::vector<double> resident;
    std::cout << "round rss_mib in_use_mib arena_mib mapped_mib rows\n";
    for (int round = 1; round <= rounds; ++round) {
        auto tree = rescan(path);
        if (!tree) {
            std::cerr << "rescan_memory: the scan of " << path << " did not complete\n";
            return 1;
        }
        const auto rows = tree->nodeCount();
        // The new result replaces the one on show, which goes with it.
        shown = std::move(tree);
        std::this_thread::sleep_for(MemoryTrim::settleTime + std::chrono::milliseconds(300));
        const auto info = ::mallinfo2();
        resident.push_back(residentMiB());
        std::cout << round << ' ' << mib(resident.back()) << ' ' << mib(static_cast<double>(info.uordblks) / 1048576.0)
                  << ' ' << mib(static_cast<double>(info.arena) / 1048576.0) << ' '
                  << mib(static_cast<double>(info.hblkhd) / 1048576.0) << ' ' << rows << '\n';
    }
    const double second = resident[1];
    const double highest = *std::max_element(resident.begin() + 1, resident.end());
    std::cout << "rss_after_second_mib " << mib(second) << '\n'
              << "rss_highest_after_second_mib " << mib(highest) << '\n'
              << "rss_last_mib " << mib(resident.back()) << '\n'
              << "growth_after_second_percent " << fixedDecimal((highest - second) / second * 100.0, 1) << '\n'
              << "last_against_second_percent " << fixedDecimal((resident.back() - second) / second * 100.0, 1) << '\n'
              << "trims " << MemoryTrim::trimCount() << '\n';
    return 0;
}
