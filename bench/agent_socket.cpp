// Agent socket: many small request lines over one connection, and one answer line of a megabyte.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "SablemereCore/Agent/AgentRequest.hpp"
#include "SablemereCore/Agent/AgentResult.hpp"
#include "SablemereCore/Agent/LineConnection.hpp"
#include "SablemereCore/Agent/LineListener.hpp"
#include "Support/TemporaryFolder.hpp"

using namespace sablemere;
using sablemere::testing::TemporaryFolder;

namespace {

// Measures line transport between two ends of a socket in one process, and the decoding of an
// answer without any socket. The pair connects before it accepts, which works on one thread
// because a listening socket queues the connection. Its folder is declared first and so is removed
// last, after both ends and the listener. The transport benchmarks write from a second thread,
// since a socket buffers only so much and a lone thread could block on its own unread data.
struct Pair {
    TemporaryFolder folder{"fw-bench"};
    std::unique_ptr<LineListener> listener;
    std::unique_ptr<LineConnection> client;
    std::unique_ptr<LineConnection> server;

    Pair() {
        listener = std::move(LineListener::listen(folder.path() / "Ferrowind.sock")).value();
        client = LineConnection::connect(folder.path() / "Ferrowind.sock");
        server = listener->accept();
    }
};

void SmallLinesInFewWrites(benchmark::State& state) {
    Pair pair;
    const std::string line =
        AgentCommands::Request{"changes", {{"path", "~/Library"}, {"limit", 15}}, false}.encodedLine();
    std::string batch;
    for (int index = 0; index < 100; ++index) batch += line + "\n";
    // The line writer ends the batch itself; a newline kept here would add an empty line to each
    // batch and upset the count of 100 times 100 reads.
    batch.pop_back();
    for (auto _ : state) {
        std::thread writer([&] {
            for (int round = 0; round < 100; ++round) pair.client->writeLine(batch);
        });
        for (int count = 0; count < 10000; ++count) benchmark::DoNotOptimize(pair.server->readLine());
        // All 10,000 lines are read by now, so the next round starts on an empty connection.
        writer.join();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(SmallLinesInFewWrites)->Unit(benchmark::kMillisecond);

void OneMegabyteLine(benchmark::State& state) {
    Pair pair;
    const std::string line(1 << 20, 'x');
    for (auto _ : state) {
        std::thread writer([&] { pair.client->writeLine(line); });
        benchmark::DoNotOptimize(pair.server->readLine());
        writer.join();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(OneMegabyteLine)->Unit(benchmark::kMillisecond);

void DecodeAnswerLine(benchmark::State& state) {
    JSONValue::Array items;
    for (int index = 0; index < 50; ++index) {
        // The 64-bit factor matters: the last item's 49 times 123,456,789 is 6,049,382,661, too
        // large for 32 bits.
        items.push_back(JSONValue::fromPairs({{"path", "~/Library/Caches/item" + std::to_string(index)},
                                              {"bytes", std::int64_t{123456789} * index},
                                              {"share", 0.01 * index}}));
    }
    const AgentResult result{"50 items", JSONValue::fromPairs({{"items", items}}), false};
    const std::string line = result.encodedLine();
    for (auto _ : state) benchmark::DoNotOptimize(AgentResult::decode(line));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(DecodeAnswerLine);

}  // namespace
