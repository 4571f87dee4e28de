#include "tests/fuzz/started_adapter.h"

#include <cstdlib>

#include "driver/adapter/miniport.h"
#include "platform/win32/registry/registry.h"
#include "tests/fuzz/fuzz_target.h"

namespace fuzz {

namespace {

constexpr uint32_t kPortBase = 0x300;
constexpr uint32_t kIrq = 10;
constexpr uint16_t kAssociatedType = 3;
// Inputs one adapter takes before a fresh machine replaces it: the host keeps a record of
// every status and error log entry its adapters give.
constexpr unsigned kInputsPerAdapter = 512;

}  // namespace

StartedAdapter::StartedAdapter() {
    FuzzCheck(RegistryUseDatabase(":memory:") == ERROR_SUCCESS, "private registry");
    card.setRecording(false);
    host = std::make_unique<ndis::Host>();
    // The card is attached before the driver starts, at the same port and interrupt that the
    // adapter's resources name below.
    host->bus().attach(kPortBase, 16, kIrq, card);
    FuzzCheck(host->startDriver(DriverEntry) == NDIS_STATUS_SUCCESS, "driver entry");
    ndis::AdapterSetup setup;
    setup.parametersKey = "SYSTEM\\CurrentControlSet\\Services\\KRAN\\Parameters";
    setup.resources = {ndis::portResource(kPortBase), ndis::interruptResource(kIrq)};
    miniport = &host->initialize(setup);
    FuzzCheck(miniport->initializeStatus() == NDIS_STATUS_SUCCESS, "adapter started");
    a = static_cast<Adapter*>(miniport->context());
}

// The host goes first, while the card and the management driver that its halt may still use exist.
StartedAdapter::~StartedAdapter() {
    host.reset();
}

std::shared_ptr<kranman::Request> StartedAdapter::submit(uint32_t code, std::vector<uint8_t> input,
                                                         uint32_t capacity) {
    auto r = kranman.submit(kranman.adapters().back(), code, std::move(input), capacity);
    host->pumpInterrupts();
    return r;
}

size_t StartedAdapter::eventCount() const {
    return kranman.report(kranman.adapters().back())->events.size();
}

void StartedAdapter::checkAlive() {
    FuzzCheck(a->State != STATE_DEAD, "adapter not dead");
    FuzzCheck(a->LogReadIndex < kLogRingWords && a->LogWriteIndex < kLogRingWords,
              "log ring indexes inside the ring");
    // Counted just before the event, since earlier inputs have left events of their own.
    const size_t before = eventCount();
    const uint8_t station[12] = {0, 0, 0x02, 0, 0, 0, 0x0B, 0x02};
    card.raiseInfoEvent(kAssociatedType, station);
    host->pumpInterrupts();
    FuzzCheck(eventCount() == before + 1,
              "a well-formed event still reaches the management driver");
}

std::vector<uint16_t> Words(const uint8_t* bytes, size_t size) {
    std::vector<uint16_t> words;
    // The bytes 34 12 56 become the words 0x1234 and 0x0056.
    for (size_t i = 0; i < size; i += 2)
        words.push_back(uint16_t(bytes[i] | (i + 1 < size ? bytes[i + 1] << 8 : 0)));
    return words;
}

StartedAdapter& TheAdapter() {
    static std::unique_ptr<StartedAdapter> adapter;
    static unsigned inputs = 0;
    if (inputs++ % kInputsPerAdapter == 0) {
        adapter.reset();
        adapter = std::make_unique<StartedAdapter>();
        // The host's process-wide objects came after adapter: it must go before them.
        if (inputs == 1)
            std::atexit([] { adapter.reset(); });
    }
    // The management driver keeps every event until told to forget them: each input starts
    // with none, so the events neither pile up nor are copied whole for every count.
    adapter->kranman.forgetEvents(adapter->kranman.adapters().back());
    return *adapter;
}

}  // namespace fuzz
