// The main() of the benchmark suites that run the application's model or views. As the library's own, and
// then, before main returns, the last wait of the process: work that the last benchmark started (a map, a
// comparison, a release) is refused or waited for while everything it reads still exists. Left running, it
// reads what the exit tears down, the suites' fixtures among it, and the process ends with a crash.
#include <benchmark/benchmark.h>

#include "Ferrowind/Model/BackgroundWork.hpp"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ferrowind::BackgroundWork::closeAndWait();
    return 0;
}
