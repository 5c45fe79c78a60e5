// LZFSE encode and decode speed and ratio: each test vector, and 64 MB made of copies of the records vector
// and of the JSON vector (the sizes snapshot bodies reach).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "SablemereCore/Platform/Lzfse.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The path comes from __FILE__, the name of this source as the compiler was given it. Two
// parent_path steps climb from bench/lzfse.cpp to the folder that holds both bench and tests.
std::filesystem::path dataDir() {
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "data" / "lzfse";
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

Bytes copies(const Bytes& piece, int count) {
    Bytes out;
    // Reserving the full size first spares regrowing the buffer, which would copy up to 64 MB
    // again and again.
    out.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

void encode(benchmark::State& state, const Bytes& input) {
    // Declared outside the loop, so that the last stream is still there for the ratio below.
    Bytes encoded;
    for (auto _ : state) {
        encoded = sablemere::lzfseEncode(input);
        benchmark::DoNotOptimize(encoded.data());
    }
    // Both directions count uncompressed bytes, so encode and decode speeds can be compared
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["ratio"] = static_cast<double>(input.size()) / static_cast<double>(encoded.size());
}

void decode(benchmark::State& state, const Bytes& input, const Bytes& stream) {
    for (auto _ : state) {
        // The expected size is also the output limit, and the check below still catches a result
        // that is too short.
        auto decoded = sablemere::lzfseDecode(stream, input.size());
        if (!decoded || decoded->size() != input.size()) {
            state.SkipWithError("decoding failed");
            // SkipWithError does not leave the loop by itself, so the return is needed.
            return;
        }
        benchmark::DoNotOptimize(decoded->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["ratio"] = static_cast<double>(input.size()) / static_cast<double>(stream.size());
}

struct Case {
    std::string name;
    Bytes input;
    Bytes stream;  // what decode reads: the reference's stream for a vector, ours for the large buffers
};

// The list is built on the first call and never changes afterwards. The registered benchmarks keep
// references to its elements, which a later insertion could invalidate.
const std::vector<Case>& cases() {
    static const std::vector<Case> list = [] {
        std::vector<Case> result;
        for (const char* name : {"text-2k", "pattern-4k", "json-64k", "mixed-200k", "random-64k",
                                 "multiblock-512k", "records-1m"}) {
            result.push_back({name, readFile(dataDir() / (std::string(name) + ".bin")),
                              readFile(dataDir() / (std::string(name) + ".lzfse"))});
        }
        for (const char* name : {"records-1m", "json-64k"}) {
            const Bytes piece = readFile(dataDir() / (std::string(name) + ".bin"));
            // The division rounds down, so the result is at most 64 MiB: a piece of 1,000,000
            // bytes gives 67 copies, or 67,000,000 bytes. The piece must not be empty, as its size
            // is the divisor.
            Bytes input = copies(piece, static_cast<int>((64 << 20) / piece.size()));
            // This must come before the next line, which moves the input away.
            Bytes stream = sablemere::lzfseEncode(input);
            result.push_back({std::string(name) + "-64MB", std::move(input), std::move(stream)});
        }
        return result;
    }();
    return list;
}

// Initialising this constant registers the benchmarks as a side effect, and nothing needs to read
// its value.
const bool registered = [] {
    for (const Case& c : cases()) {
        benchmark::RegisterBenchmark(("encode/" + c.name).c_str(), [&c](benchmark::State& s) { encode(s, c.input); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode/" + c.name).c_str(),
                                     [&c](benchmark::State& s) { decode(s, c.input, c.stream); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
