// Datagrams from the agent through the engine, between the other inputs it takes (the caller's
// requests, the SIM's results, time passing), from a script the input is read as: an operation
// byte, then what it needs. The engine runs without a transport, so its client address is 0;
// one operation writes the header a reply must carry (addresses and the identification of the
// requests built at the clock's present moment), so that replies reach the handlers.
#include <algorithm>

#include "platform/win32/kernel/clock.h"
#include "simlogon/auth/auth_engine.h"
#include "interface/logon/auth_wire.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/simlogon/auth_wire_bytes.h"

namespace {

using namespace wire;

const uint32_t kAgent = Address(10, 36, 0, 254);
constexpr int64_t kStartUtc = 1'000'000'000'123'456;

// Takes the engine's jobs for the SIM and drops them. The results come from the script instead
// (operations 7 to 10), so they can arrive early, late, twice or not at all. The question about
// staying connected is answered yes at once, without blocking the run.
class Sim : public CSimJobQueue, public CStayConnectedQuestion {
  public:
    void QueueIdentity() override {}
    void QueueGsm(uint32_t, ByteView) override {}
    bool WaitForAnswer() override { return stay; }
    bool stay = true;
};

// Stands where the engine expects a source of fill bytes and reports success with 0. The constant
// 0x5A makes the same input take the same path each time, so a failure can be replayed.
int FillFixed(uint8_t* buffer, uint16_t length) {
    std::fill_n(buffer, length, 0x5A);
    return 0;
}

ProtocolTimings Timings() {
    ProtocolTimings t{5, 600, 300, 5, 5, 8, 5, 5, 5, 4, 7, 14400, 120, 60, 30, 0xFFFFFFFFu};
    return t;
}

// Writes one step of the script: the operation, the body's length in two bytes with the high one
// first, then the body. Op(2, {60}) gives 02 00 01 3C.
Bytes Op(uint8_t op, const Bytes& body = {}) {
    Bytes out = {op, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const Bytes advertisement = Advertisement({1}, 600) + Extension(0x8001, {10, 36, 0, 254});
    const Bytes header = Reply(10, 0, 0, kAgent, 0, 0);
    const Bytes start = Extension(2, StartRequest(3, {2, 1}));
    // The last 32 bytes are two RANDs of 16 bytes, which is why the first seed follows this
    // challenge with two operations 9, one GSM result for each.
    const Bytes challenge = Extension(2, ChallengeRequest(4, 1, 3600, Bytes(16, 1), Bytes(32, 2)));
    const Bytes failure = Reply(15, 0, 0, kAgent, 0, 0) + Extension(2, Eap(4, 5, {})) +
                          Extension(0x8000, {'1', '2', '3', '4'});
    return {
        Join({Op(0, advertisement), Op(3), Op(7), Op(1, header + start), Op(1, header + challenge),
              Op(9), Op(9), Op(2, {60}), Op(5)}),
        Join({Op(0, advertisement), Op(3), Op(7), Op(1, failure), Op(2, {60}), Op(4)}),
        Join({Op(0, advertisement), Op(3), Op(8), Op(2, {255}), Op(2, {255})}),
        Join(
            {Op(0, advertisement), Op(3), Op(7), Op(1, header + Extension(2, Eap(1, 9, {18, 9})))}),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The clock is shared by the whole process, so it is set to the same start for each input
    // before anything that reads it is built.
    w32::UseManualClock(kStartUtc);
    CTimerList timers;
    CSecurityAssociationTable associations(timers);
    CEventNotifier events([](HWND, UINT, WPARAM, LPARAM) { return TRUE; });
    Sim sim;
    const ProtocolTimings timings = Timings();
    CAuthEngine engine({timings, timers, associations, events, sim, sim, FillFixed});
    engine.Reset();
    auto buffer = CAuthMessage::Make(kReceiveBufferBytes);
    uint32_t simIndex = 0;
    size_t at = 0;
    // A step needs its three leading bytes; one or two bytes left at the end are ignored.
    while (at + 3 <= size) {
        const uint8_t op = data[at];
        // A length beyond the input is cut to what is left. With 10 bytes of input and a step at
        // 4, a claimed 500 becomes 3.
        const size_t length = std::min<size_t>(size - at - 3, data[at + 1] << 8 | data[at + 2]);
        const uint8_t* body = data + at + 3;
        at += 3 + length;
        switch (op % 11) {
            case 0:
            case 1: {
                buffer->ClearForReceive();
                std::copy(body, body + length, buffer->Bytes());
                // Operation 0 delivers the body as it is. Operation 1 patches the header first,
                // but only when the body holds a whole one; a shorter body goes in unchanged.
                if (op % 11 == 1 && length >= kHeaderBytes) {
                    const int64_t now = w32::ClockUtcMicroseconds();
                    uint8_t* header = buffer->Bytes();
                    std::fill_n(header + kHeaderClientAt, 4, 0);
                    std::copy_n(reinterpret_cast<const uint8_t*>(&kAgent), 4,
                                header + kHeaderAgentAt);
                    // The microseconds within the second are written low byte first. At the start
                    // of a run they are 123456, or 0x1E240, which gives 40 E2 01 00.
                    const uint32_t fraction = static_cast<uint32_t>(now % 1000000);
                    for (int i = 0; i < 4; ++i)
                        header[kHeaderFractionWordAt + i] = static_cast<uint8_t>(fraction >> 8 * i);
                }
                buffer->SetReceived(static_cast<uint32_t>(length), kAgent, kAgentPort);
                engine.Receive(*buffer);
                // The next request gets an identification of its own.
                w32::AdvanceClock(1);
                break;
            }
            case 2:
                // The body's first byte scales the step, so {60} moves the clock by 60,000, and an
                // empty body by 1,000. Due timers run right here; the small step after a datagram
                // does not run them.
                w32::AdvanceClock(uint64_t{length ? body[0] : 1u} * 1000);
                timers.RunDue();
                break;
            case 3:
                engine.Connect();
                break;
            case 4:
                engine.Disconnect();
                break;
            case 5:
                events.RequestCancel();
                engine.Cancel();
                break;
            case 6:
                engine.ConfirmReauthentication(length && body[0] & 1);
                break;
            case 7:
                engine.IdentityResult(
                    "262011234567890",
                    std::string_view(reinterpret_cast<const char*>(body), length));
                break;
            case 8:
                engine.IdentityFailure();
                break;
            case 9: {
                // The body's length and the running index go into the key and the response, so
                // that successive results can differ from one another.
                const uint8_t kc[8] = {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(length)};
                const uint8_t sres[4] = {9, 9, 9, static_cast<uint8_t>(simIndex)};
                // The index wraps at kMostTriplets, so it stays within range however many results
                // the script sends. It is not set back by a new connection, so results may also
                // come out of step with the engine's requests.
                engine.GsmResult(simIndex++ % kMostTriplets, kc, sres);
                break;
            }
            default:
                engine.GsmFailure(0);
                break;
        }
        FuzzCheck(engine.State() != AuthState::Idle, "the engine never goes back to Idle");
    }
    // The associations and timers are emptied while everything they refer to still exists, and the
    // real clock comes back last, after the timers set by the manual one are gone.
    engine.SetTransport(nullptr);
    associations.DeleteAll();
    timers.CancelAll();
    w32::UseRealClock();
    return 0;
}
