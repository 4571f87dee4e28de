// kranlab: brings the driver up on emulated cards under the miniport host, joins them to
// the emulated air through the management driver, passes traffic between them, shows what
// happened, and halts them.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "lab/adapter_readout.h"
#include "lab/country_table.h"
#include "lab/device_server.h"
#include "lab/lab_console.h"
#include "lab/lab_installation.h"
#include "lab/lab_logon.h"
#include "lab/lab_names.h"
#include "lab/lab_registry.h"
#include "lab/lab_world.h"
#include "lab/logon_options.h"
#include "lab/private_folder.h"
#include "lab/slot_sim.h"
#include "outside/devlink/comm_refresher.h"
#include "outside/devlink/kran_comm.h"
#include "platform/win32/registry/registry.h"

namespace {

struct Options {
    // Empty: the lab's own database in its private folder, with the product installed.
    std::string registry;
    lab::WorldOptions world = lab::builtInWorldOptions();
    // 0: live, until Ctrl-C or the seconds have passed.
    int rounds = 0;
    int seconds = 0;
    int seed = -1;  // the losses' seed; -1: a fresh one
    lab::LabFault fault = lab::LabFault::None;
    // The kernel's traffic through TAP interfaces instead of the lab's own frames.
    bool tap = false;
    // The control application beside the lab, supervised by it.
    bool console = false;
    std::string name = lab::LabNames::kDefaultPrefix;
    lab::LogonOptions logon;
};

constexpr int kMaxAdapters = 16;
// A hang check every so many rounds of counted traffic; live, every two seconds as the
// host's periodic timer.
constexpr int kRoundsPerHangCheck = 20;
constexpr auto kHangCheckInterval = std::chrono::seconds(2);
constexpr auto kStatusInterval = std::chrono::seconds(1);
// Live traffic is paced, so that a person can follow the counters.
constexpr auto kLiveRoundPause = std::chrono::milliseconds(5);
// How long one wait for the TAP interfaces' frames lasts at most.
constexpr int kTapWaitMilliseconds = 20;
// Busy TAP interfaces turn the loop many thousand times a second; the device channel and the
// programs beside the lab are looked at no more often than this.
constexpr auto kServeInterval = std::chrono::milliseconds(1);
constexpr size_t kPayloads[] = {46, 300, 1500};
// The fault goes on at the second hang check and comes off at the fourth.
constexpr int kChecksToInjectAndClear = 4;

void usage() {
    std::printf(
        "usage: kranlab [--registry FILE] [--driver LIBRARY] [--files DIR] [--adapters N]\n"
        "               [--adhoc] [--rounds N | --seconds N] [--fault KIND] [--capture FILE]\n"
        "               [--radiotap] [--loss PERCENT [--seed N]] [--tap] [--name PREFIX]\n"
        "               [--sim FILE] [--pcsc] [--logon-reject TEXT] [--logon-lifetime N]\n"
        "               [--logon-reauth N] [--logon-resync] [--console]\n"
        "  --registry FILE  registry database to use (default: the lab's own, in its private\n"
        "                   folder, with the product installed by the lab's installer); the\n"
        "                   adapter's values are written there when it has none\n"
        "  --driver LIBRARY the miniport library (default: the one this build made)\n"
        "  --files DIR      where the driver finds its firmware image (default: the build's)\n"
        "  --adapters N     emulated cards, 1 to 16 (default 2): I/O 0x300, 0x340, ...,\n"
        "                   interrupts 10, 11, ...\n"
        "  --adhoc          the first adapter starts an IBSS the others join, instead of\n"
        "                   all joining the access point's network\n"
        "  --rounds N       N rounds of traffic, each adapter sending to the next, then halt;\n"
        "                   without it the traffic runs live, with status lines, until Ctrl-C\n"
        "  --seconds N      ends the live run after N seconds\n"
        "  --fault KIND     fatal or removal: the first card raises a fatal event, or is\n"
        "                   removed, at the second hang check and is put back after the\n"
        "                   fourth; the run must last 80 rounds or 8 seconds\n"
        "  --capture FILE   writes every frame on the air to FILE (pcap, 802.11)\n"
        "  --radiotap       the capture's frames carry radiotap headers (channel, signal)\n"
        "  --loss PERCENT   every link loses that share of frames, 0 to 50 (default 0)\n"
        "  --seed N         the losses' seed (default: a fresh one, printed)\n"
        "  --tap            (root) binds adapter N to the TAP interface kranN in the network\n"
        "                   namespace kranlabN with the address 10.36.0.N/24, and carries\n"
        "                   the kernel's traffic live instead of the lab's own frames\n"
        "  --name PREFIX    the namespaces' prefix instead of kranlab (PREFIXN, PREFIXwire);\n"
        "                   a live lab's prefix is refused\n"
        "  --console        runs the control application (wlconsole, its three modules) beside\n"
        "                   the live lab and ends it with the lab\n"
        "%s"
        "the first adapter's device channel is served on a socket in a private folder, its\n"
        "path printed and in W36X_DEVICE for programs started beside the lab; the folder\n"
        "also holds the lab's registry (W36X_REGISTRY) and drive C (W36X_DRIVE_C)\n"
        "exit status 0 when every adapter joined, the traffic came through (every frame;\n"
        "with a fault, frames after a reset; with --tap, whatever the kernel sent) and the\n"
        "halts left nothing held\n",
        lab::kLogonUsage);
}

// The whole text must be the number: "12x" converts to 12 but uses two of three characters and is
// refused. stoi throws when there are no digits or the value does not fit an int, and the catch
// turns both into false. On false, out keeps its old value. The range includes both ends.
bool number(const std::string& text, int low, int high, int& out) {
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used != text.size() || value < low || value > high)
            return false;
        out = value;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        if (std::string error; lab::TakeLogonOption(argc, argv, i, o.logon, error)) {
            if (error.empty())
                continue;
            std::fprintf(stderr, "kranlab: %s\n", error.c_str());
            usage();
            return false;
        }
        const std::string arg = argv[i];
        if (arg == "--adhoc" || arg == "--tap" || arg == "--radiotap" || arg == "--console") {
            (arg == "--tap"       ? o.tap
             : arg == "--adhoc"   ? o.world.adHoc
             : arg == "--console" ? o.console
                                  : o.world.radiotap) = true;
            continue;
        }
        std::string* target = arg == "--registry"  ? &o.registry
                              : arg == "--driver"  ? &o.world.driver
                              : arg == "--files"   ? &o.world.files
                              : arg == "--capture" ? &o.world.capture
                              : arg == "--name"    ? &o.name
                                                   : nullptr;
        if (arg == "--fault" && i + 1 < argc) {
            const std::string kind = argv[++i];
            if (kind != "fatal" && kind != "removal") {
                std::fprintf(stderr, "kranlab: unknown fault %s\n", kind.c_str());
                usage();
                return false;
            }
            o.fault = kind == "fatal" ? lab::LabFault::Fatal : lab::LabFault::Removal;
            continue;
        }
        const bool counted = arg == "--adapters" || arg == "--rounds" || arg == "--seconds" ||
                             arg == "--loss" || arg == "--seed";
        if ((!target && !counted) || i + 1 == argc) {
            if (arg != "--help" && arg != "-h")
                std::fprintf(stderr, "kranlab: bad argument %s\n", arg.c_str());
            usage();
            return false;
        }
        const std::string value = argv[++i];
        if (target) {
            *target = value;
        } else if (!(arg == "--adapters" ? number(value, 1, kMaxAdapters, o.world.adapters)
                     : arg == "--rounds" ? number(value, 1, 1000000, o.rounds)
                     : arg == "--loss"   ? number(value, 0, 50, o.world.lossPercent)
                     : arg == "--seed"   ? number(value, 0, INT32_MAX, o.seed)
                                         : number(value, 1, 86400, o.seconds))) {
            std::fprintf(stderr, "kranlab: %s %s is out of range\n", arg.c_str(), value.c_str());
            usage();
            return false;
        }
    }
    if ((o.tap || o.console) && o.rounds != 0) {
        std::fprintf(stderr, "kranlab: %s runs live; --rounds does not apply\n",
                     o.tap ? "--tap" : "--console");
        usage();
        return false;
    }
    if (o.logon.pcsc && !o.tap) {
        std::fprintf(stderr, "kranlab: --pcsc serves the logon, which runs with --tap\n");
        usage();
        return false;
    }
    if (!lab::LabNames::validPrefix(o.name)) {
        std::fprintf(stderr, "kranlab: --name %s: 1 to 10 of a-z, 0-9, - and _\n", o.name.c_str());
        usage();
        return false;
    }
    if (o.world.lossPercent != 0) {
        o.world.lossSeed =
            o.seed >= 0 ? static_cast<uint32_t>(o.seed) : std::random_device{}() % 1000000;
        std::printf("kranlab: %d%% of frames lost on every link, --seed %u replays them\n",
                    o.world.lossPercent, o.world.lossSeed);
    }
    const int rounds = kChecksToInjectAndClear * kRoundsPerHangCheck;
    const auto seconds = kChecksToInjectAndClear * kHangCheckInterval.count();
    if (o.fault != lab::LabFault::None &&
        ((o.rounds != 0 && o.rounds < rounds) || (o.seconds != 0 && o.seconds < seconds))) {
        std::fprintf(stderr,
                     "kranlab: --fault needs at least %d rounds or %lld seconds (%d hang "
                     "checks) to be put on and taken off\n",
                     rounds, static_cast<long long>(seconds), kChecksToInjectAndClear);
        usage();
        return false;
    }
    return true;
}

// Words for the host's error log, printed when the world does not start. The texts give the lab's
// reading of a code and not its NDIS name: BAD_VERSION, for instance, is shown as no card at the
// port range.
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

// Reads six bytes from m, which must have them. The text is 17 characters, six pairs and five
// colons, and the 18th byte holds the terminating zero.
std::string macText(const uint8_t* m) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4],
                  m[5]);
    return text;
}

// Queries the adapter anew each time, through the host and the channel. The report functions call
// it once and print from that one copy, so the driver's fields on a line come from the same
// readout.
lab::AdapterReadout readout(lab::World& world, const lab::LabAdapter& la) {
    return lab::ReadAdapter(*world.host(), *la.miniport, *la.channel);
}

void reportStart(size_t index, lab::World& world, const lab::LabAdapter& la,
                 const LabParameters& parameters) {
    const lab::AdapterReadout r = readout(world, la);
    std::printf("adapter %zu I/O base 0x%X, interrupt %u, station %s, %s\n", index, r.ioBase,
                r.interrupt, macText(la.address.data()).c_str(), r.description.c_str());
    // Downloaded blocks on the card are the sign that a firmware image was used; the image name
    // from the parameters is printed only then.
    if (!la.card->blocks().empty())
        std::printf("          firmware %s, %zu block(s) downloaded, card runs it from %s\n",
                    parameters.firmwareImage.c_str(), la.card->blocks().size(),
                    la.card->firmware() == emulator::Firmware::Ram ? "RAM" : "ROM");
    else
        std::printf("          firmware built-in (no download asked for)\n");
    std::printf(
        "          hardware %s, link speed %u kbit/s, multicast list up to %u, kranman "
        "interface 0x%08X\n",
        r.hardwareReady ? "ready" : "not ready", r.linkSpeedKbit, r.multicastMost,
        r.kranmanInterface);
}

// The length comes from the record, so it is clamped to the array less one byte before it is used.
// The string is built from that length and not up to a zero byte, so a name may contain zeros.
std::string ssidText(const BssDescription& b) {
    const uint32_t length = b.SsidLength;
    return std::string(reinterpret_cast<const char*>(b.Ssid),
                       std::min<size_t>(length, sizeof b.Ssid - 1));
}

// Prints the manager's scan table on one line, each network with its channel, as in "LabNet (ch
// 6)". An empty table prints nothing.
void reportScan(size_t index, const lab::LabAdapter& la) {
    std::string found;
    for (const BssDescription& b : la.manager->scanTable())
        found +=
            (found.empty() ? "" : ", ") + ssidText(b) + " (ch " + std::to_string(b.Channel) + ")";
    // The starter of an IBSS has not scanned.
    if (!found.empty())
        std::printf("adapter %zu scan found %s\n", index, found.c_str());
}

// Bit 1 of the 802.11 capability field, set by stations of an IBSS; an access point's network sets
// bit 0 instead.
constexpr uint16_t kCapabilityIbss = 0x0002;

// Without a joined BSS the text is 00:00:00:00:00:00, so the columns keep their width. The
// temporary array lives until the end of the full expression, which is long enough for macText to
// read it.
std::string bssText(const lab::AdapterReadout& r) {
    return r.current ? macText(r.current->Bssid) : macText(std::array<uint8_t, 6>{}.data());
}

// An adapter in no BSS still gets its line: it reads "BSS" with a zero BSSID and channel 0, and
// the media state tells the difference. The network name comes from the manager, not from the
// readout.
void reportLink(size_t index, lab::World& world, const lab::LabAdapter& la) {
    const lab::AdapterReadout r = readout(world, la);
    const bool ibss = r.current && (r.current->Capability & kCapabilityIbss);
    std::printf("adapter %zu media %s, %s \"%s\" BSSID %s channel %u\n", index,
                r.connected ? "connected" : "disconnected", ibss ? "IBSS" : "BSS",
                la.manager->networkName().c_str(), bssText(r).c_str(),
                r.current ? r.current->Channel : 0);
}

void reportTraffic(size_t index, lab::World& world, const lab::LabAdapter& la) {
    const lab::AdapterReadout r = readout(world, la);
    std::printf(
        "adapter %zu sent %llu (%llu failed), received %llu frames / %llu bytes, "
        "hardware %s\n",
        index, static_cast<unsigned long long>(la.protocol->completions),
        static_cast<unsigned long long>(la.protocol->failures),
        static_cast<unsigned long long>(la.protocol->framesIn),
        static_cast<unsigned long long>(la.protocol->bytesIn),
        r.hardwareReady ? "ready" : "not ready");
    if (la.tap)
        std::printf(
            "          %s gave %llu frame(s) and did not take %llu; it refused %llu of the "
            "kernel's as malformed or too large\n",
            la.tap->name().c_str(), static_cast<unsigned long long>(la.tapFramesIn),
            static_cast<unsigned long long>(la.tapWriter->drops() +
                                            la.protocol->partialIndications),
            static_cast<unsigned long long>(la.tapReader->refused()));
}

// Errors: sends that failed and frames the driver could not receive.
void statusLine(size_t index, lab::World& world, const lab::LabAdapter& la) {
    // The channel on this line is the emulated card's own, 0 when it has none, while the BSSID is
    // what the driver reports. reportLink() takes its channel from the driver's BSS record
    // instead.
    const lab::AdapterReadout r = readout(world, la);
    std::printf(
        "adapter %zu %-9s %-12s %s ch %2u  tx %llu frames %llu bytes  rx %llu frames %llu "
        "bytes  errors %llu\n",
        index, r.hardwareReady ? "ready" : "not-ready", r.connected ? "connected" : "disconnected",
        bssText(r).c_str(), la.card->channel().value_or(0),
        static_cast<unsigned long long>(la.protocol->completions),
        static_cast<unsigned long long>(la.protocol->bytesOut),
        static_cast<unsigned long long>(la.protocol->framesIn),
        static_cast<unsigned long long>(la.protocol->bytesIn),
        static_cast<unsigned long long>(la.protocol->failures + r.receiveErrors));
}

// The lab's own CommG follows the last adapter, and only when there are several: the
// maker-protocol frames an adapter keeps (an IBSS's announcements) are read once, by the one
// reader of its channel, and adapter 1's reader is the program beside the lab.
bool commFollowsLastAdapter(lab::World& world) {
    return world.adapters().size() > 1;
}

// What the user-mode side sees of the last adapter through CommG.
void commLine(lab::World& world) {
    if (!commFollowsLastAdapter(world)) {
        std::printf(
            "commg     not read by the lab: adapter 1's CommG is the program's beside the lab "
            "(W36X_DEVICE)\n");
        return;
    }
    std::printf("commg     last adapter: %s \"%s\", card %s, %d entr%s in the scan table\n",
                CommG.LinkUp ? "link up" : "no link", CommG.NetworkName,
                macText(CommG.CardAddress).c_str(), CommG.ScanCount,
                CommG.ScanCount == 1 ? "y" : "ies");
}

// Written by the signal handler and read by the traffic loop. volatile sig_atomic_t is the type
// that a handler may store to without a data race with the code it interrupts.
volatile std::sig_atomic_t interrupted = 0;

// Only sets the flag. The loop finishes its current pass and returns normally, so the summary is
// printed and main() goes on to halt the adapters.
extern "C" void onInterrupt(int) {
    interrupted = 1;
}

// Sends rounds of frames around the adapters with the hang check ticking, putting the fault on
// at the second check and taking it away after the fourth. True when the traffic came through:
// every frame, or with a fault, frames to every adapter after the fault went and a reset.
bool runTraffic(lab::World& world, const Options& o, const std::function<void()>& serve,
                lab::LabLogon* logon) {
    const bool live = o.rounds == 0;
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    auto nextCheck = begin + kHangCheckInterval, nextStatus = begin + kStatusInterval;
    auto nextServe = begin;
    if (live) {
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
        std::printf("live      a hang check every 2 s, status every second; Ctrl-C stops\n");
    }
    int checks = 0, resets = 0, rounds = 0;
    std::vector<uint64_t> atClear;
    auto due = [&](Clock::time_point& next, Clock::duration interval) {
        if (Clock::now() < next)
            return false;
        next += interval;
        return true;
    };
    for (;;) {
        const bool more =
            live ? !interrupted &&
                       (o.seconds == 0 || Clock::now() - begin < std::chrono::seconds(o.seconds))
                 : rounds < o.rounds;
        // The logon ends over the lab's path: the traffic runs until it has.
        if (!more && (!logon || logon->end()))
            break;
        if (!o.tap || Clock::now() >= nextServe) {
            serve();
            nextServe = Clock::now() + kServeInterval;
        }
        if (o.tap) {
            world.forwardTapFrames(kTapWaitMilliseconds);
        } else {
            world.round(kPayloads[rounds % std::size(kPayloads)]);
            ++rounds;
        }
        if (live ? due(nextCheck, kHangCheckInterval) : rounds % kRoundsPerHangCheck == 0) {
            if (checks == 1)
                world.injectFault(o.fault);
            resets += world.hangCheck();
            if (++checks == kChecksToInjectAndClear && o.fault != lab::LabFault::None) {
                world.clearFault();
                for (const lab::LabAdapter& a : world.adapters())
                    atClear.push_back(a.protocol->framesIn);
            }
        }
        if (live) {
            if (due(nextStatus, kStatusInterval)) {
                for (size_t i = 0; i < world.adapters().size(); ++i)
                    statusLine(i + 1, world, world.adapters()[i]);
                commLine(world);
                if (logon)
                    std::printf("logon     %s\n", logon->status().c_str());
            }
            if (!o.tap)
                std::this_thread::sleep_for(kLiveRoundPause);
        }
    }
    const emulator::AccessPointCounters& ap = world.accessPoint().counters();
    std::printf(
        "traffic   %d round(s), %d hang check(s), %d reset(s); the access point relayed "
        "%llu frame(s)\n",
        rounds, checks, resets, static_cast<unsigned long long>(ap.relayed));
    if (world.wire())
        std::printf("          its wired side took %llu frame(s) and gave %llu\n",
                    static_cast<unsigned long long>(ap.toWire),
                    static_cast<unsigned long long>(world.wire()->framesIn()));
    if (o.fault != lab::LabFault::None && atClear.empty())
        std::printf(
            "traffic   the run ended before the fault was put on and taken off (%d of %d "
            "hang checks)\n",
            checks, kChecksToInjectAndClear);
    else if (o.fault != lab::LabFault::None && resets == 0)
        std::printf("traffic   the fault asked for no reset\n");
    bool through = o.fault == lab::LabFault::None || (resets > 0 && !atClear.empty());
    for (size_t i = 0; i < world.adapters().size(); ++i) {
        const lab::LabAdapter& a = world.adapters()[i];
        reportTraffic(i + 1, world, a);
        if (o.tap)
            continue;
        through = through && (o.fault == lab::LabFault::None
                                  ? a.protocol->framesIn == uint64_t(rounds)
                                  : atClear.empty() || a.protocol->framesIn > atClear[i]);
    }
    return through;
}

// The SIM for the first adapter's reader: the card file named, or the lab's own written to its
// folder.
std::unique_ptr<lab::SlotSim> startSim(const lab::LogonOptions& o, const lab::PrivateFolder& folder,
                                       std::string& error) {
    std::string path = o.sim;
    if (path.empty()) {
        path = folder.file("sim.card");
        std::ofstream(path) << lab::kLabSimCardFile;
    }
    auto sim = lab::SlotSim::load(path, error);
    if (sim)
        std::printf("sim       IMSI %s from %s, in %s\n", sim->description().imsi.c_str(),
                    path.c_str(), o.pcsc ? "a reader of a private pcscd" : "adapter 1's reader");
    return sim;
}

lab::LogonSetup logonSetup(const Options& o, const lab::SlotSim& sim,
                           const lab::PrivateFolder& folder) {
    lab::LogonSetup setup;
    setup.simagent = W36X_SIMAGENT_PATH;
    setup.w36xlogon = W36X_LOGON_PATH;
    setup.cardFile = sim.path();
    setup.pin = lab::OwnersPin(sim.description()).value_or("");
    setup.registry =
        o.registry == ":memory:" ? folder.file("logon-registry.db") : RegistryDatabasePath();
    setup.agent = o.logon.agent;
    setup.pcsc = o.logon.pcsc;
    setup.pcscdScript = W36X_PCSCD_SCRIPT;
    setup.cardProgram = W36X_CARD_PATH;
    setup.pcscdFolder = folder.file("pcscd");
    std::printf("logon     the agent in %s (10.36.0.254, port 1340), w36xlogon in %s1\n",
                (o.name + "wire").c_str(), o.name.c_str());
    return setup;
}

}  // namespace

int main(int argc, char** argv) {
    // Status lines reach a pipe as they are printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o;
    if (!parse(argc, argv, o))
        return 2;

    std::string error;
    const auto folder = lab::PrivateFolder::create("w36x-lab", error);
    if (!folder) {
        std::fprintf(stderr, "kranlab: %s\n", error.c_str());
        return 1;
    }
    if (std::string family; o.registry.empty()) {
        if (!lab::InstallProduct(*folder, family, error)) {
            std::fprintf(stderr, "kranlab: %s\n", error.c_str());
            return 1;
        }
        o.registry = folder->file("registry.db");
        std::printf("install   the product for Windows %s in drive C %s (W36X_DRIVE_C)\n",
                    family.c_str(), folder->file("drive_c").c_str());
    }
    if (RegistryUseDatabase(o.registry) != ERROR_SUCCESS) {
        std::fprintf(stderr, "kranlab: cannot use the registry database %s: %s\n",
                     o.registry.c_str(), RegistryLastFailure().c_str());
        return 1;
    }
    LabParameters parameters;
    if (!EnsureAdapterParameters(parameters, error)) {
        std::fprintf(stderr, "kranlab: the registry database %s: %s\n",
                     RegistryDatabasePath().c_str(), error.c_str());
        return 1;
    }
    if (!EnsureCountryTable(ShippedCountryTable(), error)) {
        std::fprintf(stderr, "kranlab: the registry database %s: %s\n",
                     RegistryDatabasePath().c_str(), error.c_str());
        return 1;
    }
    std::printf("registry  %s (W36X_REGISTRY), adapter values in HKLM\\%s, countries from %s\n",
                RegistryDatabasePath().c_str(), kLabParametersKey, ShippedCountryTable().c_str());

    std::unique_ptr<lab::LabNames> names;
    if (o.tap && !(names = lab::LabNames::claim(o.name, error))) {
        std::fprintf(stderr, "kranlab: %s\n", error.c_str());
        return 1;
    }

    auto sim = startSim(o.logon, *folder, error);
    if (!sim) {
        std::fprintf(stderr, "kranlab: %s\n", error.c_str());
        return 1;
    }
    if (!o.logon.pcsc)
        o.world.smartCard = sim.get();

    lab::World world;
    if (!world.start(o.world, error)) {
        std::fprintf(stderr, "kranlab: %s\n", error.c_str());
        if (world.host())
            for (const auto& e : world.host()->errorLog())
                std::fprintf(stderr, "error log 0x%08X: %s\n", e.code, errorName(e.code));
        return 1;
    }
    std::string neighbours;
    for (const auto& n : world.neighbours())
        neighbours += ", " + n->ssid() + " (" + std::to_string(n->channel()) + ")";
    std::printf("driver    %s, %d emulated card(s) on the air with LabNet (channel 6)%s\n",
                std::filesystem::path(o.world.driver).filename().c_str(), o.world.adapters,
                neighbours.c_str());
    for (size_t i = 0; i < world.adapters().size(); ++i)
        reportStart(i + 1, world, world.adapters()[i], parameters);

    devlink::DeviceChannel& first = *world.adapters().front().channel;
    auto server = lab::DeviceServer::create(first, *folder, error);
    if (!server) {
        std::fprintf(stderr, "kranlab: %s\n", error.c_str());
        return 1;
    }
    setenv("W36X_DEVICE", server->path().c_str(), 1);
    setenv("W36X_REGISTRY", RegistryDatabasePath().c_str(), 1);
    setenv("W36X_DRIVE_C", folder->file("drive_c").c_str(), 1);
    std::printf("device    adapter 1's device channel on %s (W36X_DEVICE)\n",
                server->path().c_str());
    CommG.attach(commFollowsLastAdapter(world) ? world.adapters().back().channel.get() : nullptr);
    devlink::CommRefresher refresher(CommG);

    const bool connected = world.connect(error);
    if (!connected)
        std::printf("connect   %s\n", error.c_str());
    for (size_t i = 0; i < world.adapters().size(); ++i) {
        reportScan(i + 1, world.adapters()[i]);
        reportLink(i + 1, world, world.adapters()[i]);
    }
    refresher.poll();
    commLine(world);

    bool bound = true;
    if (connected && o.tap) {
        bound = world.bindTaps(*names, error);
        if (!bound)
            std::fprintf(stderr, "kranlab: %s\n", error.c_str());
        for (size_t i = 0; bound && i < world.adapters().size(); ++i)
            std::printf("tap       adapter %zu is %s in network namespace %s, 10.36.0.%zu/24\n",
                        i + 1, world.adapters()[i].tap->name().c_str(),
                        names->adapterNamespace(i + 1).c_str(), i + 1);
        if (bound)
            std::printf(
                "tap       LabNet's wired side is kranwire in network namespace %s, "
                "10.36.0.254/24\n",
                names->wireNamespace().c_str());
    }
    std::unique_ptr<lab::LabLogon> logon;
    if (connected && bound && o.tap) {
        logon = lab::LabLogon::start(logonSetup(o, *sim, *folder), *names, error);
        if (!logon)
            std::printf("logon     none: %s\n", error.c_str());
    }
    const bool traffic = connected && bound && (world.adapters().size() > 1 || o.tap);
    std::unique_ptr<lab::LabConsole> console;
    if (traffic && o.console &&
        !(console = lab::LabConsole::start(*folder, server->path(), RegistryDatabasePath(), error)))
        std::fprintf(stderr, "kranlab: %s\n", error.c_str());
    if (console)
        std::printf("console   the control application runs beside the lab, pid %d\n",
                    int(console->pid()));
    else if (o.console && !traffic)
        std::printf("console   none: the lab does not run live\n");
    const auto serve = [&] {
        server->serve();
        refresher.poll();
        if (console)
            console->poll();
        if (logon)
            logon->poll();
    };
    const bool delivered = traffic ? runTraffic(world, o, serve, logon.get()) : connected;
    if (logon)
        std::printf("logon     %s\n", logon->outcome().c_str());
    logon.reset();
    if (!sim->saved())
        std::printf("sim       the card's changes could not all be written to %s\n",
                    sim->path().c_str());
    if (connected && !traffic)
        std::printf("traffic   none: one adapter has no one to send to\n");
    // A console asked for that did not start, or failed, fails the run.
    const bool consoleSound = !(o.console && traffic) || (console && !console->failed());
    if (const std::string stopped = console ? console->stop([&] { server->serve(); }) : "";
        !stopped.empty())
        std::printf("console   %s\n", stopped.c_str());

    CommG.attach(nullptr);
    server.reset();
    std::string report;
    const bool clean = world.halt(report);
    std::printf("halt      %s\n", report.c_str());
    RegistryUseDatabase(":memory:");
    return connected && bound && delivered && clean && consoleSound ? 0 : 1;
}
