// A snapshot file that declares far more records than it holds: a few hundred kilobytes on disk whose
// header claims 50 million records, over a payload padded to the length such a count needs. Reports the
// time to refuse it and the peak resident memory of the refusal, beside the payload the file unpacks to.
//   snapshot_declared_count [DECLARED]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/SablemereCore/History/OverstatedSnapshot.hpp"
#include "tests/SablemereCore/History/SnapshotFixtures.hpp"
#include "SablemereCore/History/SnapshotFileFormat.hpp"

namespace {

/// "VmHWM" of /proc/self/status in KiB: the peak resident size since the last reset.
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

/// Starts a new peak at the current resident size.
bool resetPeak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

}  // namespace

int main(int argc, char** argv) {
    using namespace sablemere;
    const std::int64_t declared = argc > 1 ? std::stoll(argv[1]) : 50'000'000;
    std::vector<std::uint8_t> file;
    {
        const auto payload = testing::overstatedPayload(snapshotfixture::sample(), declared);
        file = SnapshotFileFormat::fileFromPayload(payload, Snapshot::formatVersion);
    }
    const std::size_t payloadBytes = static_cast<std::size_t>(declared) * 8;
    if (!resetPeak()) std::cerr << "cannot reset the peak resident size; the figure includes set-up\n";
    const long before = peakResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    const auto decoded = Snapshot::decode(file);
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long peak = peakResidentKiB();
    std::printf("declared records     %lld\n", static_cast<long long>(declared));
    std::printf("file                 %zu KiB\n", file.size() / 1024);
    std::printf("payload unpacked     %zu MiB\n", payloadBytes >> 20);
    std::printf("result               %s\n", decoded ? "read (unexpected)" : "refused as damaged");
    std::printf("time                 %.0f ms\n", elapsed);
    std::printf("peak resident        %ld MiB (%ld MiB before decoding)\n", peak / 1024, before / 1024);
    return decoded ? 1 : 0;
}
