// background_scan TREE [SECONDS]: what the daily snapshot's scan costs the user's own work. A foreground
// reader walks TREE at normal priority, opening every file and reading its first 4 KB, for SECONDS (3 by
// default); it runs alone, then while a background-priority scan of the same tree (the daily snapshot's
// kind: adaptive workers, raised nice value, idle I/O class) runs again and again. Prints the files read
// per second of each run and their ratio. The page cache is warm after the first round, so this measures
// the processor share the background scan takes, which is what its priority is meant to keep small.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "SablemereCore/Platform/NumberText.hpp"
#include "SablemereCore/Scan/FileScanner.hpp"
#include "SablemereCore/Scan/ScanOutcome.hpp"

using namespace sablemere;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> filesOf(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    return files;
}

/// Files opened and read per second over `seconds`, going round the list as often as it takes.
double readRate(const std::vector<std::string>& files, double seconds) {
    std::array<char, 4096> buffer{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const auto start = std::chrono::steady_clock::now();
    std::size_t read = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (std::size_t i = 0; i < 256; ++i) {
            const std::string& path = files[read % files.size()];
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                if (::read(fd, buffer.data(), buffer.size()) < 0) std::perror("read");
                ::close(fd);
            }
            ++read;
        }
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(read) / took;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: background_scan TREE [SECONDS]\n";
        return 2;
    }
    const std::string root = argv[1];
    double seconds = 3;
    if (argc > 2) {
        const auto parsed = parseDouble(argv[2]);
        if (!parsed || *parsed <= 0) {
            std::cerr << "background_scan: SECONDS must be a positive number\n";
            return 2;
        }
        seconds = *parsed;
    }
    const std::vector<std::string> files = filesOf(root);
    if (files.empty()) {
        std::cerr << "background_scan: no files under " << root << '\n';
        return 1;
    }
    readRate(files, seconds);  // warms the cache
    const double alone = readRate(files, seconds);

    std::atomic<bool> stop{false};
    std::atomic<int> scans{0};
    std::thread background([&] {
        while (!stop) {
            auto scanner = FileScanner::make(FileURL::directory(root), ScanCoverage::whole(), ScanWorkers::adaptive(),
                                             false, ScanPriority::background);
            std::promise<void> done;
            scanner->start([&done](ScanOutcome) { done.set_value(); });
            auto finished = done.get_future();
            while (finished.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
                if (stop) scanner->cancel();
            }
            ++scans;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double during = readRate(files, seconds);
    stop = true;
    background.join();

    std::printf("%zu files; foreground reads per second: alone %.0f, during background scans %.0f (%.2fx); "
                "background scans started %d\n",
                files.size(), alone, during, during / alone, scans.load());
    return 0;
}
