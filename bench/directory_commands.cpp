// The card commands Open, Save and Load of a full SIM directory take, counted at the PC/SC
// stand-in with the emulated SIM behind it (the same commands go through pcscd).
#include <cstdio>

#include "bench/directory_full_sim.h"
#include "emulator/sim/card_file.h"
#include "emulator/sim/smart_card.h"
#include "tests/chipcard/counted_card.h"
#include "tests/chipcard/directory_helpers.h"

int main() {
    std::string error;
    auto card =
        emulator::sim::makeCard(*emulator::sim::parseCardFile(bench::FullSimCardFile(), error));
    size_t commands;
    test::PutInStandinReader(*card, commands);
    auto counted = [&](const char* what, auto operation) {
        const size_t before = commands;
        const unsigned long result = operation();
        std::printf("%-28s %4zu commands (result %lu)\n", what, commands - before, result);
        return result == SCI_DIR_OK;
    };
    test::GivePin("1234", 0xFF);
    SCI_DIR d;
    if (!counted("Open", [&] { return d.Open(); }))
        return 1;
    const int records = bench::FillDirectory(d);
    std::printf("%d records of %d bytes: stream of %d bytes on %d EF_SMS records\n", records,
                bench::kRecordBytes, d.Used + 1, bench::kSimRecords);
    bool ok = counted("Save (first, records unknown)", [&] { return d.Save(); });
    ok = ok && counted("Save (again)", [&] { return d.Save(); });
    ok = ok && counted("Load", [&] { return d.Load(); });
    ok = ok && counted("Save (after Load)", [&] { return d.Save(); });
    ok = ok && counted("Close", [&] { return d.Close(); });
    return ok ? 0 : 1;
}
