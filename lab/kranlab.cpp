// kranlab: brings the driver up on an emulated card under the miniport host, shows what
// it found, and halts it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "driver/adapter/adapter.h"
#include "emulator/card/card.h"
#include "lab/lab_registry.h"
#include "outside/kranman/kranman.h"
#include "platform/ndis/host.h"
#include "platform/win32/registry.h"

namespace {

constexpr uint32_t kPortBase = 0x300;
constexpr uint32_t kIrq = 10;

struct Options {
    std::string registry = ":memory:";
    std::string driver = W36X_DRIVER_PATH;
    std::string files = std::filesystem::path(W36X_FIRMWARE_FILE).parent_path().string();
};

void usage() {
    std::printf(
        "usage: kranlab [--registry FILE] [--driver LIBRARY] [--files DIR]\n"
        "  --registry FILE  registry database to use (default: a private in-memory one);\n"
        "                   the adapter's values are written there when it has none\n"
        "  --driver LIBRARY the miniport library (default: the one this build made)\n"
        "  --files DIR      where the driver finds its firmware image (default: the build's)\n");
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* target = arg == "--registry" ? &o.registry
                              : arg == "--driver" ? &o.driver
                              : arg == "--files"  ? &o.files
                                                  : nullptr;
        if (!target || i + 1 == argc) {
            if (arg != "--help" && arg != "-h")
                std::fprintf(stderr, "kranlab: bad argument %s\n", arg.c_str());
            usage();
            return false;
        }
        *target = argv[++i];
    }
    return true;
}

const char* stateName(uint32_t state) {
    static const char* const names[] = {"IDLE", "DOZE", "WAKING", "BUSY", "WAIT_DONE", "DEAD"};
    return state < std::size(names) ? names[state] : "?";
}

const char* errorName(NDIS_ERROR_CODE code) {
    switch (code) {
        case NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION:
            return "configuration cannot be opened";
        case NDIS_ERROR_CODE_RESOURCE_CONFLICT:
            return "port range in use";
        case NDIS_ERROR_CODE_BAD_IO_BASE_ADDRESS:
            return "port range refused";
        case NDIS_ERROR_CODE_INTERRUPT_CONNECT:
            return "interrupt refused";
        case NDIS_ERROR_CODE_BAD_VERSION:
            return "no card at the port range";
        case NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER:
            return "firmware image cannot be read";
        case NDIS_ERROR_CODE_HARDWARE_FAILURE:
            return "firmware download or card start failed";
        case NDIS_ERROR_CODE_DRIVER_FAILURE:
            return "management driver binding failed";
        default:
            return "unknown";
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o))
        return 2;

    if (RegistryUseDatabase(o.registry) != ERROR_SUCCESS) {
        std::fprintf(stderr, "kranlab: cannot open the registry database %s\n", o.registry.c_str());
        return 1;
    }
    const LabParameters parameters = EnsureAdapterParameters();
    std::printf("registry  %s, adapter values in HKLM\\%s\n", RegistryDatabasePath().c_str(),
                kLabParametersKey);

    // The management driver outlives the host, whose halt unbinds from it.
    kranman::Kranman kranman;
    ndis::Host host({.fileDirectory = o.files});
    emulator::Card card;
    host.bus().attach(kPortBase, 16, kIrq, card);
    std::printf("bus       emulated card at I/O 0x%X-0x%X, IRQ %u\n", kPortBase, kPortBase + 15,
                kIrq);

    if (host.loadDriver(o.driver) != NDIS_STATUS_SUCCESS || !host.miniportRegistered()) {
        std::fprintf(stderr, "kranlab: the driver %s did not register\n", o.driver.c_str());
        return 1;
    }
    std::printf("driver    %s registered as an NDIS %u.%u miniport\n",
                std::filesystem::path(o.driver).filename().c_str(),
                host.characteristics().MajorNdisVersion, host.characteristics().MinorNdisVersion);

    ndis::AdapterSetup setup;
    setup.parametersKey = kLabParametersKey;
    setup.resources = std::vector{ndis::portResource(kPortBase), ndis::interruptResource(kIrq)};
    ndis::MiniportAdapter& m = host.initialize(setup);
    if (m.initializeStatus() != NDIS_STATUS_SUCCESS) {
        std::printf("adapter   initialisation failed, status 0x%08X\n", m.initializeStatus());
        for (const auto& e : host.errorLog())
            std::printf("error log 0x%08X: %s\n", e.code, errorName(e.code));
        return 1;
    }

    const auto* a = static_cast<const Adapter*>(m.context());
    std::printf("resources I/O base 0x%X, interrupt %u, bus type %u\n", a->IoBaseAddress,
                a->InterruptNumber, a->BusType);
    if (a->FirmwareImage)
        std::printf("firmware  %s, %u bytes, downloaded in %zu block(s), card runs it from %s\n",
                    parameters.firmwareImage.c_str(), a->FirmwareLength, card.blocks().size(),
                    card.firmware() == emulator::Firmware::Ram ? "RAM" : "ROM");
    else
        std::printf("firmware  built-in (no download asked for)\n");
    std::printf("identity  %04X %04X %04X %04X (model W%X, firmware %u.%u)\n", a->CardIdentity[0],
                a->CardIdentity[1], a->CardIdentity[2], a->CardIdentity[3], a->CardIdentity[1],
                a->CardIdentity[2], a->CardIdentity[3]);
    std::printf("kranman   bound, interface version 0x%08X\n", a->InterfaceVersion);
    std::printf(
        "adapter   state %s, media %s, interrupt mask 0x%04X, link speed %u kbit/s, "
        "multicast list up to %u\n",
        stateName(a->State), a->MediaState == MEDIA_CONNECTED ? "connected" : "disconnected",
        a->InterruptMask, a->LinkSpeed / 1000, a->MaxMulticast);

    const uint64_t allocations = host.allocations();
    host.halt(m);
    std::printf(
        "halt      card held (control 0x%04X), ports %s, interrupt %s, %llu bytes held, "
        "%llu allocations after start, wrapper %s\n",
        card.control(), m.portsClaimed() ? "still claimed" : "released",
        m.interruptRegistered() ? "still connected" : "released",
        static_cast<unsigned long long>(host.bytesInUse()),
        static_cast<unsigned long long>(host.allocations() - allocations),
        host.wrapperTerminated() ? "terminated" : "still open");
    return host.bytesInUse() == 0 && !m.portsClaimed() && !m.interruptRegistered() ? 0 : 1;
}
