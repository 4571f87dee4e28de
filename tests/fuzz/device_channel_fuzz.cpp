// What the device channel reads from outside: the messages of its socket (each decoder, and
// a decoded message encodes back to the same bytes), the lab's questions, and the adapter's
// replies as CommG reads them (every request answered with the input's bytes).
#include <cstring>
#include <span>

#include "interface/kranman/request_codes.h"
#include "outside/devlink/device_replies.h"
#include "outside/devlink/device_wire.h"
#include "outside/devlink/kran_comm.h"
#include "outside/devlink/station_announcement.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Answers every request with the same output and status 0.
class FuzzedAdapter final : public devlink::DeviceChannel {
  public:
    explicit FuzzedAdapter(Bytes output) : output_(std::move(output)) {}
    std::optional<devlink::DeviceReply> request(uint32_t, Bytes, uint32_t) override {
        return devlink::DeviceReply{0, output_};
    }
    // Uses the input as a station message where it decodes as one, with the link forced up
    // whatever the bytes say. Input that does not decode still yields a station, named "fuzz" and
    // with an empty list, so the reader of this state has one for every input.
    devlink::StationState station() const override {
        auto s = devlink::DecodeStation(output_);
        if (s)
            s->linkUp = true;
        return s.value_or(devlink::StationState{true, "fuzz", {}});
    }
    bool leave() override { return false; }
    uint64_t changes() const override { return 0; }

  private:
    Bytes output_;
};

// Each decoder is offered the same bytes and may refuse them; only an accepted message is checked.
// Comparing with the whole of m means that a decoder which ignored trailing bytes or dropped a
// field's value would fail here.
void Wire(std::span<const uint8_t> m) {
    if (const auto reply = devlink::DecodeReply(m))
        FuzzCheck(devlink::EncodeReply(*reply) == Bytes(m.begin(), m.end()), "reply round trip");
    if (const auto station = devlink::DecodeStation(m))
        FuzzCheck(devlink::EncodeStation(*station) == Bytes(m.begin(), m.end()),
                  "station round trip");
    // The condition asks whether the message decoded, not what it holds: a decoded false, or a
    // change count of 0 below, is still encoded and compared.
    if (const auto left = devlink::DecodeLeft(m))
        FuzzCheck(devlink::EncodeLeft(*left) == Bytes(m.begin(), m.end()), "leave round trip");
    if (const auto changes = devlink::DecodeChanges(m))
        FuzzCheck(devlink::EncodeChanges(*changes) == Bytes(m.begin(), m.end()),
                  "changes round trip");
    if (const auto q = devlink::DecodeQuestion(m))
        FuzzCheck(devlink::EncodeQuestion(q->kind, q->request) == Bytes(m.begin(), m.end()),
                  "question round trip");
}

void Replies(const Bytes& output) {
    const devlink::DeviceReply reply{0, output};
    if (const auto answer = devlink::ReaderAnswerOf(reply))
        FuzzCheck(answer->size() + 8 <= output.size(), "the answer lies inside the reply");
    // A station takes 14 bytes after a 12-byte head, so one needs 26 bytes of output and two need
    // 40. The max lets an output shorter than the head pass with no stations: 0 * 14 + 12 <= 12.
    FuzzCheck(devlink::StationsOf(reply).size() * 14 + 12 <= std::max<size_t>(output.size(), 12),
              "the stations lie inside the reply");
    if (const auto frame = devlink::VendorFrameOf(reply)) {
        FuzzCheck(frame->size() + 12 <= output.size(), "the frame lies inside the reply");
        if (const auto a = devlink::AnnouncementOf(*frame))
            FuzzCheck(a->name.size() <= devlink::kAnnouncedNameMost, "a short name");
    }
    // The result is dropped: the parser gets the whole input here, not only what VendorFrameOf
    // cuts out, and just has to return.
    devlink::AnnouncementOf(output);
    if (devlink::CommandSequenceOf(reply))
        FuzzCheck(output.size() >= 124, "the command count lies inside the reply");
    FuzzedAdapter adapter(output);
    // CommG is a global and keeps its state between inputs. The checks read its fields straight
    // after attach, with no other call between.
    CommG.attach(&adapter);
    FuzzCheck(CommG.ScanCount >= 0 && CommG.ScanCount <= kScanTableRoom, "scan count in room");
    FuzzCheck(CommG.DataRate >= 0 && CommG.DataRate <= 0x7F, "a rate of the low 7 bits");
    FuzzCheck(CommG.Signal >= 0 && CommG.Signal <= 0xFF, "a signal level of one byte");
    unsigned char unit[] = {0xA0, 0xC0, 0x00, 0x00, 0x10};
    unsigned char answer[32];
    // Goes in as the room in answer, 32 bytes, and comes back as the length of the answer. On
    // success at least the two status bytes must be there.
    int length = sizeof answer;
    if (CommG.SmartCardTransmit(unit, sizeof unit, answer, &length))
        FuzzCheck(length >= 2 && length <= int(sizeof answer), "a whole answer in its room");
    // The adapter is a local, so it has to be detached before the function returns, or CommG would
    // keep a pointer to a dead object.
    CommG.attach(nullptr);
}

}  // namespace

// No byte selects a part: the same input goes through the decoders and then stands as a reply's
// output, so a seed shaped for one half also exercises the other.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    Wire(input);
    Replies(Bytes(input.begin(), input.end()));
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    BssDescription bss{};
    bss.Capability = 0x0002;
    bss.Channel = 3;
    devlink::StationState station{true, "LabAdHoc", {bss, bss}};
    Bytes current(4, 0);
    current.insert(current.end(), reinterpret_cast<const uint8_t*>(&bss),
                   reinterpret_cast<const uint8_t*>(&bss) + sizeof bss);
    devlink::StationAnnouncement a{{2, 0x57, 0x36, 0, 0, 2}, "lab-station-2", {10, 36, 0, 2}};
    const Bytes ethernet = devlink::AnnouncementFrame(a);
    Bytes vendor(12, 0);
    // The 14-byte Ethernet header gives way to a 24-byte 802.11 header: an Ethernet frame of 60
    // bytes gives 24 + 60 - 14 = 70 here and a seed of 82 bytes with the 12-byte head. Only one
    // length byte is set, so the frame has to stay below 256 bytes.
    vendor[8] = static_cast<uint8_t>(24 + ethernet.size() - 14);
    vendor.resize(12 + 24, 0);
    // Offset 10 of the 802.11 header is its second address, the transmitter.
    std::memcpy(vendor.data() + 12 + 10, a.station.data(), 6);
    vendor.insert(vendor.end(), ethernet.begin() + 14, ethernet.end());
    return {
        devlink::EncodeReply(devlink::DeviceReply{0, {0, 0, 0, 0, 6, 0, 2, 1, 2, 3, 4, 5}}),
        devlink::EncodeReply(std::nullopt),
        devlink::EncodeStation(station),
        devlink::EncodeLeft(true),
        devlink::EncodeChanges(7),
        devlink::EncodeQuestion(devlink::WireKind::Request,
                                {REQ_READ_CURRENT_BSS, 157, {0, 0, 0, 0}}),
        current,
        {0, 0, 0, 0, 2, 0, 0, 0, 0x90, 0x00},
        {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0x57, 0x36, 0, 0, 2, 0x40, 0, 0, 0, 0xFF, 0xFF},
        vendor,
    };
}
