// Comparing names by their composed form: the ASCII fast path against normalising every name.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <utf8proc.h>

#include "SablemereCore/Platform/Text.hpp"

namespace {

// Two benchmarks walk one shared list of generated names and compare each name with its neighbour,
// so a million names give 999,999 comparisons a pass. One calls compareComposed on the pair, the
// other normalises both names through utf8proc and compares the resulting bytes. The list is built
// once, on first use.
constexpr std::size_t nameCount = 1'000'000;

// File names as a scan meets them: mostly ASCII, one in fifty with an accent, half of those decomposed.
const std::vector<std::string>& names() {
    static const std::vector<std::string> list = [] {
        static const char* const stems[] = {"IMG_", "report-final-v", "node_modules", "Screenshot 2024-03-", "index",
                                            "libfoo.so.", "photo", "Cargo.lock", "notes ", "backup-"};
        static const char* const extensions[] = {".jpg", ".txt", "", ".json", ".tar.gz", ".cpp", ".md", ".png"};
        std::vector<std::string> result;
        result.reserve(nameCount);
        std::uint32_t seed = 12345;
        for (std::size_t i = 0; i < nameCount; ++i) {
            seed = seed * 1664525u + 1013904223u;
            std::string name = stems[seed % 10];
            name += std::to_string(seed % 100000);
            // Names 0, 100 and 200 get é as one code point, names 50, 150 and 250 an e followed by
            // U+0301; both compose to the same bytes.
            if (i % 50 == 0) name += (i % 100 == 0) ? "Caf\xC3\xA9" : "Cafe\xCC\x81";
            name += extensions[(seed >> 8) % 8];
            result.push_back(std::move(name));
        }
        return result;
    }();
    return list;
}

// utf8proc hands over a buffer from malloc, which is freed here on both paths. A negative length
// means failure, such as invalid UTF-8, and the name is then used unchanged.
std::string normalisedByLibrary(std::string_view text) {
    utf8proc_uint8_t* mapped = nullptr;
    const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                     static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    std::string result = length >= 0 ? std::string(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length))
                                     : std::string(text);
    std::free(mapped);
    return result;
}

void CompareWithASCIIFastPath(benchmark::State& state) {
    // Fetched before the loop, so that building the list on the first call is not timed.
    const auto& list = names();
    for (auto _ : state) {
        long order = 0;
        for (std::size_t i = 1; i < list.size(); ++i) order += sablemere::compareComposed(list[i - 1], list[i]);
        benchmark::DoNotOptimize(order);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (list.size() - 1)));
}

void CompareNormalisingEveryName(benchmark::State& state) {
    const auto& list = names();
    for (auto _ : state) {
        long order = 0;
        for (std::size_t i = 1; i < list.size(); ++i) {
            // A name inside the list belongs to two pairs and is normalised twice a pass. Equal
            // names count as 1.
            order += normalisedByLibrary(list[i - 1]).compare(normalisedByLibrary(list[i])) < 0 ? -1 : 1;
        }
        benchmark::DoNotOptimize(order);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (list.size() - 1)));
}

}  // namespace

BENCHMARK(CompareWithASCIIFastPath)->Unit(benchmark::kMillisecond);
BENCHMARK(CompareNormalisingEveryName)->Unit(benchmark::kMillisecond);
