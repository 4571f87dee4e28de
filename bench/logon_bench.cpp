// A full logon on loopback: the control object's threads from Connect to AUTHEV_CONNECTED, and
// from Disconnect to AUTHEV_DISCONNECTED, against the network agent on an address of 127/8 of
// the run's own. The SIM is the emulated one in the private pcscd's reader (root), or in the
// reader of the lab's emulated adapter, reached through the driver and the lab's device socket
// as w36xlogon --adapter reaches it (the server answered on a thread of its own). The
// SIM worker's card operations are timed where the worker calls them, so each iteration is
// split into the card's share (session, IMSI, GSM algorithm, close) and the rest (datagrams,
// the agent, the engine, the threads' hand-overs). The PIN is not asked (pin-enabled no):
// chipcard asks it once per process, and a logon afterwards verifies the kept one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "emulator/agent/network_agent.h"
#include "emulator/sim/card_file.h"
#include "emulator/sim/smart_card.h"
#include "lab/device_server.h"
#include "lab/lab_registry.h"
#include "lab/lab_world.h"
#include "outside/corekit/registry_areas.h"
#include "outside/devlink/kran_comm.h"
#include "outside/devlink/socket_channel.h"
#include "platform/win32/kernel/library_names.h"
#include "platform/win32/windows.h"
#include "simlogon/auth/auth_events.h"
#include "simlogon/auth/authentication_control.h"
#include "simlogon/auth/sim_access.h"
#include "simlogon/sim/sim_support.h"
#include "tests/sim/private_pcscd.h"
#include "tests/simlogon/event_window.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCard =
    "kind gsm\nimsi 262011234567890\nki 465B5CE8B199B49FAA5F0A2EE238A6BC\npin 8642 3 3\n"
    "pin-enabled no\npuk 13579135\n";

// Nanoseconds the SIM worker spent in card operations since the last take, and of them in
// Close (the session's end, where the card is reset).
std::atomic<int64_t> cardNanoseconds{0};
std::atomic<int64_t> closeNanoseconds{0};

class TimedSim : public CSimAccess {
  public:
    int Connect() override {
        return Timed([&] { return sim_.Connect(); });
    }
    int GetIMSI(uint8_t imsi[8]) override {
        return Timed([&] { return static_cast<int>(sim_.GetIMSI(imsi)); });
    }
    int GSMAlgorithm(const uint8_t rand[16], uint8_t kc[8], uint8_t sres[4]) override {
        uint8_t challenge[16];
        std::copy_n(rand, sizeof challenge, challenge);
        return Timed([&] { return static_cast<int>(sim_.GSMAlgorithm(challenge, kc, sres)); });
    }
    void Close() override {
        const auto start = Clock::now();
        sim_.Close();
        const int64_t spent = std::chrono::nanoseconds(Clock::now() - start).count();
        cardNanoseconds += spent;
        closeNanoseconds += spent;
    }

  private:
    template <typename Operation>
    static int Timed(Operation operation) {
        const auto start = Clock::now();
        const int result = operation();
        cardNanoseconds += std::chrono::nanoseconds(Clock::now() - start).count();
        return result;
    }
    CSimSupport sim_;
};

class LoopbackFinder : public CLocalAddressFinder {
  public:
    DWORD Find(uint32_t* address) override {
        const uint8_t loopback[4] = {127, 0, 0, 1};
        std::memcpy(address, loopback, sizeof loopback);
        return 0;
    }
};

// Logs on and off, iteration by iteration, with the SIM the caller has set up.
void measureLogons(benchmark::State& state) {
    std::string error;
    const auto card = emulator::sim::parseCardFile(kCard, error);
    std::unique_ptr<emulator::agent::NetworkAgent> agent;
    std::string agentText;
    std::random_device random;
    for (int attempt = 0; attempt < 20 && !agent; ++attempt) {
        char dotted[16];
        std::snprintf(dotted, sizeof dotted, "127.%u.%u.1", unsigned(random() % 250 + 2),
                      unsigned(random() % 256));
        emulator::agent::AgentOptions options;
        options.address = dotted;
        options.subscribers = {*emulator::agent::SubscriberOf(*card)};
        options.behaviour.randCount = static_cast<unsigned>(state.range(0));
        agent = emulator::agent::NetworkAgent::Start(std::move(options), error);
        agentText = dotted;
    }
    if (!agent) {
        state.SkipWithError(error.c_str());
        return;
    }
    SetRegistrySubStr(1, "", "AUTHPROTOCOL/SOLICIT_ADDRESS", agentText.c_str());
    UseLocalAddressFinder([] { return std::make_unique<LoopbackFinder>(); });
    UseSimAccess([] { return std::make_unique<TimedSim>(); });
    EventWindow window;
    {
        CAuthenticationControl control;
        control.Initialize(window.Handle(), true, "operator.example");
        control.Activate();
        if (!window.WaitFor(AUTHEV_AGENT_FOUND)) {
            state.SkipWithError("no agent found");
            return;
        }
        int64_t logonCard = 0, logonClose = 0;
        Clock::duration logon{}, logoff{};
        for (auto _ : state) {
            cardNanoseconds = 0;
            closeNanoseconds = 0;
            auto start = Clock::now();
            control.Connect();
            if (!window.WaitFor(AUTHEV_CONNECTED)) {
                state.SkipWithError("the logon did not complete");
                break;
            }
            logon += Clock::now() - start;
            logonCard += cardNanoseconds.exchange(0);
            logonClose += closeNanoseconds.exchange(0);
            start = Clock::now();
            control.Disconnect();
            if (!window.WaitFor(AUTHEV_DISCONNECTED)) {
                state.SkipWithError("the logoff did not complete");
                break;
            }
            logoff += Clock::now() - start;
            if (!window.WaitFor(AUTHEV_AGENT_FOUND)) {  // soliciting again after the reset
                state.SkipWithError("the agent was not found again");
                break;
            }
        }
        const double n = static_cast<double>(state.iterations());
        auto ms = [n](double nanoseconds) { return nanoseconds / n / 1e6; };
        state.counters["logon_ms"] = ms(std::chrono::nanoseconds(logon).count());
        state.counters["logon_card_ms"] = ms(static_cast<double>(logonCard));
        state.counters["logon_close_ms"] = ms(static_cast<double>(logonClose));
        state.counters["logon_rest_ms"] =
            ms(static_cast<double>(std::chrono::nanoseconds(logon).count() - logonCard));
        state.counters["logoff_ms"] = ms(std::chrono::nanoseconds(logoff).count());
        control.Deactivate();
    }
    UseSimAccess(nullptr);
    UseLocalAddressFinder(nullptr);
}

void BM_FullLogon(benchmark::State& state) {
    test::PrivatePcscd pcscd({kCard, ""});
    if (!pcscd.skipReason().empty() || !pcscd.failure().empty()) {
        state.SkipWithError((pcscd.skipReason() + pcscd.failure()).c_str());
        return;
    }
    RegistryUseDatabase(":memory:");
    measureLogons(state);
}

// The SIM in the reader of the lab's one adapter: every card command goes through CommG, the
// device socket, the management driver's stand-in, the driver and the emulated card.
void BM_FullLogonThroughTheAdapter(benchmark::State& state) {
    RegistryUseDatabase(":memory:");
    LabParameters parameters;
    std::string error;
    const auto card = emulator::sim::parseCardFile(kCard, error);
    auto sim = emulator::sim::makeCard(*card);
    lab::WorldOptions options = lab::builtInWorldOptions();
    options.adapters = 1;
    options.smartCard = sim.get();
    lab::World world;
    if (!EnsureAdapterParameters(parameters, error) || !world.start(options, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto server = lab::DeviceServer::create(*world.adapters().front().channel, error);
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    // From here on only the server's thread reaches the world, as the lab's thread does.
    std::atomic<bool> serving{true};
    std::thread answering([&] {
        while (serving) {
            server->serve();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    devlink::SocketChannel channel(server->path());
    CommG.attach(&channel);
    w32::SetLibraryMapping("winscard.dll", "");  // no PC/SC: chipcard takes the adapter
    measureLogons(state);
    CommG.attach(nullptr);
    serving = false;
    answering.join();
    std::string report;
    world.halt(report);
}

BENCHMARK(BM_FullLogon)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullLogonThroughTheAdapter)
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
