// Save and Load of a full SIM directory through the real pcscd and the emulated SIM in its
// virtual reader (root: the daemon runs in a namespace of its own).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/directory_full_sim.h"
#include "tests/chipcard/directory_helpers.h"
#include "tests/sim/private_pcscd.h"

namespace {

SCI_DIR* directory = nullptr;

void BM_SaveFullSimDirectory(benchmark::State& state) {
    for (auto _ : state)
        if (directory->Save() != SCI_DIR_OK)
            state.SkipWithError("Save failed");
}
BENCHMARK(BM_SaveFullSimDirectory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadFullSimDirectory(benchmark::State& state) {
    for (auto _ : state)
        if (directory->Load() != SCI_DIR_OK)
            state.SkipWithError("Load failed");
}
BENCHMARK(BM_LoadFullSimDirectory)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    test::PrivatePcscd pcscd({bench::FullSimCardFile()});
    if (!pcscd.skipReason().empty() || !pcscd.failure().empty()) {
        std::fprintf(stderr, "no private pcscd: %s%s\n", pcscd.skipReason().c_str(),
                     pcscd.failure().c_str());
        return 1;
    }
    test::GivePin("1234", 0xFF);
    SCI_DIR d;
    if (d.Open() != SCI_DIR_OK) {
        std::fprintf(stderr, "the directory did not open\n");
        return 1;
    }
    const int records = bench::FillDirectory(d);
    std::printf("%d records of %d bytes, %d of %d bytes used\n", records, bench::kRecordBytes,
                d.Used, d.Capacity);
    // The first save reads every record to learn what it holds; the timed ones know.
    if (d.Save() != SCI_DIR_OK) {
        std::fprintf(stderr, "the first save failed\n");
        return 1;
    }
    directory = &d;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
