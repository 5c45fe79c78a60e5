// Benchmark of the views.
// The words and icons of every item row: size texts, display paths, icons and owner names.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPalette>

#include <string>
#include <vector>

#include "BenchApplication.hpp"
#include "Ferrowind/Results/PathText.hpp"
#include "Ferrowind/Results/SizeText.hpp"
#include "Ferrowind/Widgets/ItemIcon.hpp"
#include "Ferrowind/Results/Views/NameCell.hpp"
#include "SablemereCore/Owners/OwnerIndex.hpp"
#include "SablemereCore/Owners/OwnerNameCache.hpp"

namespace {

using ferrowind::bench::ensureViewsApplication;

void sizeTexts(benchmark::State& state) {
    ensureViewsApplication();
    // Taken once, outside the loop, so that the figure leaves out the cost of getting the locale,
    // which the next benchmark includes.
    const auto locale = ferrowind::currentNumberLocale();
    const std::int64_t sizes[] = {0, 999, 12'345, 4'500'000, 73'000'000'000, 1'200'000'000'000};
    const sablemere::NodeFlags flags[] = {{}, sablemere::NodeFlags::contentsUnread};
    std::size_t i = 0;
    for (auto _ : state) {
        // Both indexes come from the same counter, so six pairs come round: 0, 12,345 and
        // 73,000,000,000 with no flag, and 999, 4,500,000 and 1,200,000,000,000 with
        // contentsUnread.
        benchmark::DoNotOptimize(
            ferrowind::sizeText(sizes[i % 6], flags[i % 2], sablemere::NodeKind::directory, locale));
        ++i;
    }
}
BENCHMARK(sizeTexts);

// The locale taken on every call, as a caller that passes none does.
void sizeTextsWithCurrentLocale(benchmark::State& state) {
    ensureViewsApplication();
    std::int64_t size = 4'500'000;
    // The size grows by one byte a call (4,500,000, then 4,500,001), so no call repeats the one
    // before.
    for (auto _ : state) benchmark::DoNotOptimize(ferrowind::sizeText(size++, {}, sablemere::NodeKind::file));
}
BENCHMARK(sizeTextsWithCurrentLocale);

void displayPaths(benchmark::State& state) {
    const std::string home = "/home/ann";
    // Four cases in equal shares: a path below the home folder, one outside it, the home folder
    // itself, and "/home/anna/x", which begins with the same nine characters as the home folder
    // but does not lie in it.
    const std::string paths[] = {"/home/ann/Documents/Projects/ferrowind/build/asan/tests/tests_App",
                                 "/var/lib/flatpak/app/org.example.Maps", "/home/ann", "/home/anna/x"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ferrowind::displayPath(paths[i++ % 4], home));
}
BENCHMARK(displayPaths);

// A million names over the extensions of a home folder, after one warm pass.
void itemIcons(benchmark::State& state) {
    ensureViewsApplication();
    // The modulus below must match the 16 entries. Each ending gets 62,500 of the million names;
    // "file17", for one, becomes "file17.png". The list includes a name without an extension and
    // one with a double extension.
    const char* extensions[] = {".jpg", ".png", ".txt", ".cpp", ".hpp", ".o", ".json", "", ".tar.gz", ".pdf",
                                ".mp3", ".mkv", ".py", ".js", ".html", ".svg"};
    std::vector<std::string> names;
    names.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i) names.push_back("file" + std::to_string(i) + extensions[i % 16]);
    for (const auto& name : names) ferrowind::itemIcon(sablemere::NodeKind::file, name);
    for (auto _ : state) {
        // Reading the key uses the returned icon, so that the lookup cannot be dropped as unused.
        for (const auto& name : names) benchmark::DoNotOptimize(ferrowind::itemIcon(sablemere::NodeKind::file, name).cacheKey());
    }
    // One iteration covers all the names, so the library can report names per second: 5 iterations
    // count as 5,000,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(itemIcons)->Unit(benchmark::kMillisecond);

// One screenful of a table's name column: 40 rows of icons, names, application names and status symbols.
void nameCells(benchmark::State& state) {
    ensureViewsApplication();
    std::vector<ferrowind::NameCell> cells(40);
    const char* names[] = {"Documents", "holiday photo.jpg", "org.example.Maps", "build.log", "usb"};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto& cell = cells[i];
        cell.row.name = names[i % 5] + std::to_string(i);
        // The 40 cells come to 8 mount points, 8 folders and 24 files, and 8 of the files also get
        // an application name.
        cell.row.kind = i % 5 == 4 ? sablemere::NodeKind::mountPoint
                        : i % 5 == 0 ? sablemere::NodeKind::directory
                                     : sablemere::NodeKind::file;
        if (i % 5 == 2) cell.row.appName = "Maps";
        cell.showsStatus = true;
        cell.swatch = QColor(200, 120, 40);
        cell.isHovered = i == 3;
        cell.canReveal = true;
    }
    // 22 pixels for each of the 40 rows, 880 in all; the height must agree with the rectangles in
    // the loop. Qt's raster painting is fastest on this premultiplied format.
    QImage image(400, 22 * 40, QImage::Format_ARGB32_Premultiplied);
    const QPalette palette = QApplication::palette();
    for (auto _ : state) {
        QPainter painter(&image);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            cells[i].paint(painter, QRect(0, static_cast<int>(i) * 22, 400, 22), palette, palette.color(QPalette::Highlight));
        }
    }
}
BENCHMARK(nameCells)->Unit(benchmark::kMicrosecond);

sablemere::OwnerNameCache& warmNames() {
    // The initialisation of a local static runs once even when several threads arrive together:
    // one fills the cache while the others wait. The inner static outlives the lambda, which keeps
    // the returned reference valid.
    static sablemere::OwnerNameCache& cache = [] () -> sablemere::OwnerNameCache& {
        static sablemere::OwnerNameCache names;
        std::vector<sablemere::OwnerIndex::App> apps;
        for (int i = 0; i < 200; ++i) {
            sablemere::OwnerIndex::App app;
            app.id = "org.example.Application" + std::to_string(i);
            app.name = "Application " + std::to_string(i);
            apps.push_back(app);
        }
        names.setIndex(std::make_shared<const sablemere::OwnerIndex>(apps));
        // Asks for every id once, after the index is set, so that the benchmark measures repeated
        // lookups only.
        for (int i = 0; i < 200; ++i) names.name("org.example.Application" + std::to_string(i));
        return names;
    }();
    return cache;
}

void ownerNames(benchmark::State& state) {
    auto& names = warmNames();
    std::vector<std::string> ids;
    for (int i = 0; i < 200; ++i) ids.push_back("org.example.Application" + std::to_string(i));
    // Spreads the threads over the ids, so that they do not ask for the same one in step: thread 3
    // starts at 51, thread 7 at 119.
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 17;
    for (auto _ : state) benchmark::DoNotOptimize(names.name(ids[i++ % 200]));
}
// Wall time, because a thread that waits for another uses no processor time and the wait would not
// show.
BENCHMARK(ownerNames)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
