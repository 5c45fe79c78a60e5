// Benchmark of the views.
// The tray item's label: selecting and formatting the disks, then drawing the image, as each change of
// an observed input does.
#include <benchmark/benchmark.h>

#include "BenchApplication.hpp"

#include "Ferrowind/MenuBar/Views/MenuBarLabel.hpp"
#include "Ferrowind/Widgets/Theme.hpp"

namespace {

using sablemere::MenuBarDisk;
using sablemere::MenuBarStyle;

// Five made-up disks go through the three label steps on each pass: content picks and formats the
// segments, labelImage draws them at twice the scale, and accessibilityText turns the same
// segments into text. The disks, style and palette are built before the loop, so their cost stays
// out of the time.
constexpr std::int64_t GB = 1'000'000'000;

std::vector<MenuBarDisk> disks(int count) {
    std::vector<MenuBarDisk> list;
    for (int i = 0; i < count; ++i) {
        MenuBarDisk disk;
        disk.id = "DISK-" + std::to_string(i);
        disk.name = "Disk number " + std::to_string(i);
        disk.capacity = 1000 * GB;
        disk.available = (100 + 50 * i) * GB;
        // The sign alternates and the size grows, so both directions get formatted: +2, -4, +6, -8
        // and +10 GB for i from 0 to 4.
        disk.change = (i % 2 ? -1 : 1) * (i + 1) * 2 * GB;
        disk.number = i + 1;
        list.push_back(std::move(disk));
    }
    return list;
}

void labelOf(benchmark::State& state, MenuBarStyle::Layout layout) {
    ferrowind::bench::ensureViewsApplication();
    const auto list = disks(5);
    MenuBarStyle style;
    style.layout = layout;
    style.showsFreeBytes = true;
    const QPalette palette = ferrowind::Theme::referencePalette(ferrowind::Theme::Appearance::light);
    for (auto _ : state) {
        const auto content = ferrowind::MenuBarLabel::content({}, list, style, false);
        const QImage image = ferrowind::MenuBarLabel::labelImage(content.symbol, content.segments, palette, 2.0);
        // Using the pixels keeps the compiler from dropping the drawing as unused work.
        benchmark::DoNotOptimize(image.constBits());
        benchmark::DoNotOptimize(ferrowind::MenuBarLabel::accessibilityText(content.segments));
    }
}

void BM_LabelMostNotable(benchmark::State& state) { labelOf(state, MenuBarStyle::Layout::mostNotable); }
void BM_LabelEachOfThree(benchmark::State& state) { labelOf(state, MenuBarStyle::Layout::each); }
BENCHMARK(BM_LabelMostNotable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LabelEachOfThree)->Unit(benchmark::kMicrosecond);

}  // namespace
