// An information query or set as a protocol makes it: the input's first byte chooses query
// or set and the object (any the driver supports, a neighbour of one, or the four bytes that
// follow), the next two the buffer's length, the rest its bytes. Nothing is read or written
// outside the buffer (it is exactly as large as given), the counts answered stay inside it,
// and a pended request completes once.
#include <cstring>

#include "platform/ndis/host.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/started_adapter.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr ULONG kObjects[] = {
    0x00010101, 0x00010102, 0x00010103, 0x00010104, 0x00010105, 0x00010106, 0x00010107, 0x00010108,
    0x00010109, 0x0001010A, 0x0001010B, 0x0001010C, 0x0001010D, 0x0001010E, 0x0001010F, 0x00010110,
    0x00010111, 0x00010112, 0x00010113, 0x00010114, 0x00010115, 0x00010116, 0x00020101, 0x00020102,
    0x00020103, 0x00020104, 0x00020105, 0x00020201, 0x00020207, 0x0002020D, 0x0002020E, 0x01010101,
    0x01010102, 0x01010103, 0x01010104, 0x01020101, 0x01020207, 0xFF010200};
constexpr size_t kCount = sizeof(kObjects) / sizeof(kObjects[0]);

Bytes Request(bool set, uint8_t object, uint16_t length, Bytes bytes) {
    Bytes b = {uint8_t((set ? 0x80 : 0) | object), uint8_t(length), uint8_t(length >> 8)};
    b.insert(b.end(), bytes.begin(), bytes.end());
    return b;
}

size_t Completions(ndis::MiniportAdapter& m) {
    size_t n = 0;
    for (auto& e : m.statusEvents())
        n += e.kind == ndis::StatusEvent::QueryComplete || e.kind == ndis::StatusEvent::SetComplete;
    return n;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return {Request(false, 0, 224, {}),
            Request(false, 12, 32, {}),
            Request(false, 27, 4, {}),
            Request(false, 32, 6, {}),
            Request(true, 13, 4, {0x0D, 0, 0, 0}),
            Request(true, 14, 4, {0xE8, 0x03, 0, 0}),
            Request(true, 32, 6, {0x02, 0, 0, 0, 0, 9}),
            Request(true, 33, 12, {0x01, 0, 0x5E, 0, 0, 1, 0x01, 0x5B, 0xD2, 0, 0, 0}),
            Request(true, 0x7F, 4, {0x04, 0x01, 0x01, 0x01, 0, 0, 0, 0})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    fuzz::StartedAdapter& s = fuzz::TheAdapter();
    const bool set = data[0] & 0x80;
    const uint8_t pick = data[0] & 0x7F;
    const uint8_t* rest = data + 3;
    size_t restSize = size - 3;
    ULONG object;
    if (pick == 0x7F && restSize >= 4) {
        std::memcpy(&object, rest, 4);
        rest += 4;
        restSize -= 4;
    } else {
        object = kObjects[pick % kCount] + (pick >= 2 * kCount ? 1 : 0);
    }
    const ULONG length = (data[1] | data[2] << 8) % 512;
    Bytes buffer(length);
    std::copy(rest, rest + std::min<size_t>(length, restSize), buffer.begin());
    const size_t before = Completions(*s.miniport);
    const auto info = set ? s.host->set(*s.miniport, object, buffer.data(), length)
                          : s.host->query(*s.miniport, object, buffer.data(), length);
    s.host->pumpInterrupts();
    if (!set && info.status == NDIS_STATUS_SUCCESS)
        FuzzCheck(info.bytesDone <= length, "no more bytes written than the buffer holds");
    FuzzCheck(Completions(*s.miniport) == before + (info.status == NDIS_STATUS_PENDING),
              "a pended request completes once, another not at all");
    s.checkAlive();
    return 0;
}
