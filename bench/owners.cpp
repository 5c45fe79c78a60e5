// Owner identification: refreshing the owner index over 300 desktop entries (cold, warm, and warm from
// the cache file as a new process does), and the owner map of a 2-million-node home folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "SablemereCore/Owners/OwnerIndexCache.hpp"
#include "SablemereCore/Owners/OwnerMap.hpp"
#include "SablemereCore/Scan/FileURL.hpp"
#include "SablemereCore/Scan/ScanCoverage.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace sablemere;
using sablemere::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

// Times two separate things. The refresh benchmarks run an owner index cache over desktop entries
// written once to a temporary folder, and differ in what the cache already knows: nothing, its own
// earlier refresh, or a file left by another cache. The map benchmarks work on a home tree built
// in memory and an index of made-up applications, with no folder to scan. The fixtures are static
// locals, so each is built at first use, outside the timed loops, and then shared by repeated
// calls.
constexpr int entryCount = 300;

// Three application folders with 300 entries between them, a few in subfolders.
struct Applications {
    // Must stay declared before base, which is initialised from it; members are initialised in the
    // order of declaration.
    TemporaryFolder folder{"ferrowind-owners-bench"};
    fs::path base = folder.path();
    std::vector<std::string> roots;

    Applications() {
        for (const char* root : {"home/.local/share/applications", "usr/share/applications",
                                 "var/lib/flatpak/exports/share/applications"}) {
            roots.push_back((base / root).string());
            // Creates the root as well as its subfolder; the streams below create no folders
            // themselves.
            fs::create_directories(base / root / "vendor");
        }
        for (int i = 0; i < entryCount; ++i) {
            const std::string id = "org.example.App" + std::to_string(i);
            // The remainder by 3 spreads the entries evenly, 100 to a root, and multiples of ten
            // go one level down, 10 in each root. Entry 20 lands in the Flatpak root's vendor
            // folder, entry 7 directly in usr/share/applications.
            const fs::path folder = fs::path(roots[static_cast<std::size_t>(i % 3)]) / (i % 10 == 0 ? "vendor" : "");
            // The stream is a temporary, so the entry is flushed and closed at the end of this
            // statement, before a benchmark can read it.
            std::ofstream(folder / (id + ".desktop"))
                << "[Desktop Entry]\nType=Application\nName=Application " << i << "\nName[de]=Anwendung " << i
                << "\nName[fr]=Application " << i << " (fr)\nGenericName=Tool\nComment=Does things\n"
                << "Exec=env GDK_BACKEND=x11 /usr/bin/app" << i << " --new-window %U\nTryExec=app" << i
                << "\nIcon=" << id << "\nStartupWMClass=App" << i << "\nCategories=Utility;\n"
                << "\n[Desktop Action new]\nName=New Window\nExec=/usr/bin/app" << i << " --new\n";
        }
    }
};

const Applications& applications() {
    static const Applications fixture;
    return fixture;
}

void BM_RefreshCold(benchmark::State& state) {
    const auto& apps = applications();
    for (auto _ : state) {
        // A new cache without a file on each pass, so nothing read earlier can be reused.
        OwnerIndex::Cache cache(std::nullopt, apps.roots, {"de_DE"});
        benchmark::DoNotOptimize(cache.refresh());
    }
    state.SetLabel(std::to_string(entryCount) + " entries, every one read");
}
BENCHMARK(BM_RefreshCold)->Unit(benchmark::kMillisecond);

void BM_RefreshWarm(benchmark::State& state) {
    const auto& apps = applications();
    OwnerIndex::Cache cache(std::nullopt, apps.roots, {"de_DE"});
    // Fills the cache before timing starts; without it the first pass would be a cold refresh and
    // trip the check below.
    cache.refresh();
    for (auto _ : state) {
        const auto result = cache.refresh();
        // Reports an error rather than passing off the time of a cold read as a warm one.
        if (!result.reused) state.SkipWithError("the warm refresh read entries");
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel("stamps only");
}
BENCHMARK(BM_RefreshWarm)->Unit(benchmark::kMillisecond);

void BM_RefreshWarmFromFile(benchmark::State& state) {
    const auto& apps = applications();
    const fs::path file = apps.base / "cache" / "OwnerIndex-v3.json";
    // This cache lives for one statement only; the file is what it leaves for the loop.
    OwnerIndex::Cache(file, apps.roots, {"de_DE"}).refresh();
    for (auto _ : state) {
        // Built inside the loop so that loading the file is part of the time.
        OwnerIndex::Cache cache(file, apps.roots, {"de_DE"});
        const auto result = cache.refresh();
        if (!result.reused) state.SkipWithError("the refresh read entries");
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel("a new process: load the file, then stamps only");
}
BENCHMARK(BM_RefreshWarmFromFile)->Unit(benchmark::kMillisecond);

// A home folder of about 2 million nodes: 10,000 application folders in the XDG and Flatpak collections
// (about 100 nodes each) and as many nodes again in documents and projects with their .git folders.
struct HomeTree {
    std::shared_ptr<const ScanTree> tree;
    OwnerIndex index;

    HomeTree() {
        TreeBuilder builder("ann", NodeKind::directory, std::nullopt, 2'100'000);
        const auto folder = [&](NodeID parent, const std::string& name) {
            return builder.append(parent, name, NodeKind::directory, 0, 0, std::nullopt, std::nullopt, std::nullopt, false);
        };
        const auto file = [&](NodeID parent, const std::string& name, std::int64_t bytes) {
            builder.append(parent, name, NodeKind::file, bytes, bytes, std::nullopt, std::nullopt, std::nullopt, false);
        };
        const NodeID cache = folder(NodeID::root, ".cache");
        const NodeID config = folder(NodeID::root, ".config");
        const NodeID share = folder(folder(NodeID::root, ".local"), "share");
        const NodeID flatpak = folder(folder(NodeID::root, ".var"), "app");
        const NodeID collections[] = {cache, config, share, flatpak};
        std::vector<OwnerIndex::App> apps;
        for (int i = 0; i < 10'000; ++i) {
            // Every fourth folder goes to .var/app under a reverse-domain name, the others to the
            // three remaining collections under a short one: 7 gives org.example.App7 in .var/app,
            // 8 gives app8 in .cache.
            const std::string name = i % 4 == 3 ? "org.example.App" + std::to_string(i) : "app" + std::to_string(i);
            const NodeID place = folder(collections[i % 4], name);
            // One folder, 9 subfolders and 90 files make 100 nodes a place, so the 10,000 places
            // come to a million.
            for (int f = 0; f < 9; ++f) {
                const NodeID sub = folder(place, "sub" + std::to_string(f));
                for (int g = 0; g < 10; ++g) file(sub, "item" + std::to_string(g) + ".dat", 4096 * (g + 1));
            }
            // Only 304 of the 10,000 folders get an application in the index. As 33 leaves 1 when
            // divided by 4, they fall in all four collections in turn: app33 in .config,
            // org.example.App99 in .var/app, where the folder name equals the application's id.
            if (i % 33 == 0) {
                apps.push_back(OwnerIndex::App{"org.example.App" + std::to_string(i), "App " + std::to_string(i),
                                               "/usr/share/applications/x" + std::to_string(i) + ".desktop",
                                               {"app" + std::to_string(i)}, {"app" + std::to_string(i)}, {}, false,
                                               std::nullopt});
            }
        }
        const NodeID projects = folder(NodeID::root, "Projects");
        // The count is checked between projects only. A project adds 126 nodes (itself, .git with
        // 20 files, 8 source folders of 12 files), so the overshoot stays far below the 2,100,000
        // given to the builder.
        for (int p = 0; builder.count() < 2'000'000; ++p) {
            const NodeID project = folder(projects, "project" + std::to_string(p));
            const NodeID git = folder(project, ".git");
            for (int g = 0; g < 20; ++g) file(git, "object" + std::to_string(g), 1000);
            for (int d = 0; d < 8; ++d) {
                const NodeID src = folder(project, "src" + std::to_string(d));
                for (int f = 0; f < 12; ++f) file(src, "file" + std::to_string(f) + ".cpp", 2000 + f);
            }
        }
        tree = builder.finish(FileURL::directory("/home/ann"), ScanCoverage::defaultCoverage(), false);
        index = OwnerIndex(apps);
    }
};

const PlaceOwner::Environment& homeEnvironment() {
    // The home test accepts just the path the tree is rooted at in HomeTree, so the two must
    // change together. The second function hands paths back unchanged, which keeps the file system
    // out of the measurement.
    static const PlaceOwner::Environment environment{
        [](std::string_view path) { return path == "/home/ann"; },
        [](std::string_view path) { return std::string(path); },
    };
    return environment;
}

void BM_OwnerMap(benchmark::State& state) {
    static const HomeTree home;
    std::size_t places = 0;
    for (auto _ : state) {
        const OwnerMap map(*home.tree, home.index, std::nullopt, homeEnvironment());
        // The inputs are the same on each pass, so the last value stands for all of them in the
        // counter below.
        places = map.layout().places.size();
        benchmark::DoNotOptimize(map.buckets().nodeCount());
    }
    state.counters["nodes"] = static_cast<double>(home.tree->nodeCount());
    state.counters["places"] = static_cast<double>(places);
    // The rate is nodes times iterations over elapsed time, and the inversion makes it time per
    // node, in seconds. A pass of 50 ms over 2,000,000 nodes gives 25 ns, printed with an n
    // suffix.
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(home.tree->nodeCount()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
// A fixed count of five passes replaces the library's own search for an iteration count, which
// would repeat this long benchmark.
BENCHMARK(BM_OwnerMap)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlaceLayout(benchmark::State& state) {
    // A second tree, separate from the one in BM_OwnerMap; running both benchmarks keeps both in
    // memory until the process ends.
    static const HomeTree home;
    // The layout alone, without the owner index, to set against the time of the whole map.
    for (auto _ : state) benchmark::DoNotOptimize(PlaceOwner::Layout(*home.tree, homeEnvironment()));
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(home.tree->nodeCount()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlaceLayout)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
