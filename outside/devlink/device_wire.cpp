/*
 * Packs the device channel's questions and answers into single messages and unpacks them again.
 * Encoders append fields to a byte vector that opens with the kind; decoders walk the same order
 * with a Reader, whose failure sticks, so they can read several fields and test once before using
 * them. Values out of range and leftover bytes also give nullopt. No state outlives a call.
 */
#include "outside/devlink/device_wire.h"

#include <cstring>

#include "interface/wire_bytes.h"

namespace devlink {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kNameMost = 32;

// The field is as wide as T. Callers name uint8_t for flags because a deduced 1 : 0 would be an
// int and take four bytes.
template <typename T>
void put(Bytes& b, T value) {
    wire::WriteLeAt<T>(b, b.size(), value);
}

// Reads fields in order; a read past the end fails the reader, and every later read too.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    template <typename T>
    T get() {
        auto b = take(sizeof(T));
        // A failed read looks like a real zero, so callers test ok() or atEnd() before using the
        // value.
        return b.empty() ? T{} : wire::ReadLe<T>(b.data());
    }
    std::span<const uint8_t> take(size_t n) {
        // at_ never passes the size, so this subtraction cannot wrap, whereas at_ + n could for a
        // huge n. Taking 0 bytes succeeds with an empty span, so only ok() tells a failure.
        if (!ok_ || bytes_.size() - at_ < n) {
            ok_ = false;
            return {};
        }
        auto part = bytes_.subspan(at_, n);
        at_ += n;
        return part;
    }
    std::span<const uint8_t> rest() { return take(bytes_.size() - at_); }
    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && at_ == bytes_.size(); }

  private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// The reader past the kind byte, when the message is of that kind.
std::optional<Reader> readerOf(std::span<const uint8_t> message, WireKind kind) {
    if (message.empty() || message.size() > kWireMessageMost ||
        message[0] != static_cast<uint8_t>(kind))
        return std::nullopt;
    return Reader(message.subspan(1));
}

Bytes start(WireKind kind) {
    return Bytes{static_cast<uint8_t>(kind)};
}

}  // namespace

Bytes EncodeQuestion(WireKind kind, const WireRequest& request) {
    Bytes m = start(kind);
    if (kind == WireKind::Request) {
        put(m, request.code);
        put(m, request.outputCapacity);
        m.insert(m.end(), request.input.begin(), request.input.end());
    }
    return m;
}

std::optional<WireQuestion> DecodeQuestion(std::span<const uint8_t> message) {
    if (message.empty() || message.size() > kWireMessageMost)
        return std::nullopt;
    // Any byte may be cast, as WireKind has a fixed underlying type; an unknown one matches no
    // case and reaches the last return.
    const auto kind = static_cast<WireKind>(message[0]);
    Reader r(message.subspan(1));
    switch (kind) {
        case WireKind::Request: {
            WireQuestion q{kind, {}};
            q.request.code = r.get<uint32_t>();
            q.request.outputCapacity = r.get<uint32_t>();
            const auto input = r.rest();
            // ok() is false when fewer than 8 bytes follow the kind; an empty input passes.
            if (!r.ok() || q.request.outputCapacity > kWireOutputMost)
                return std::nullopt;
            q.request.input.assign(input.begin(), input.end());
            return q;
        }
        case WireKind::Station:
        case WireKind::Leave:
        case WireKind::Changes:
            if (!r.atEnd())
                return std::nullopt;
            return WireQuestion{kind, {}};
    }
    return std::nullopt;
}

Bytes EncodeReply(const std::optional<DeviceReply>& reply) {
    Bytes m = start(WireKind::Request);
    // No reply becomes six bytes: the kind, then zeros for the flag and the status.
    put<uint8_t>(m, reply ? 1 : 0);
    put<uint32_t>(m, reply ? reply->status : 0);
    if (reply)
        m.insert(m.end(), reply->output.begin(), reply->output.end());
    return m;
}

Bytes EncodeStation(const StationState& station) {
    Bytes m = start(WireKind::Station);
    put<uint8_t>(m, station.linkUp ? 1 : 0);
    const std::string name = station.networkName.substr(0, kNameMost);
    put<uint8_t>(m, static_cast<uint8_t>(name.size()));
    m.insert(m.end(), name.begin(), name.end());
    // 128 entries of 153 bytes are 19584, so a cut table keeps the message within
    // kWireMessageMost.
    const size_t count = std::min(station.scanTable.size(), kWireScanEntriesMost);
    put<uint32_t>(m, static_cast<uint32_t>(count));
    // Entries travel as their bytes in memory, so both sides need the same BssDescription layout.
    const auto* raw = reinterpret_cast<const uint8_t*>(station.scanTable.data());
    m.insert(m.end(), raw, raw + count * sizeof(BssDescription));
    return m;
}

Bytes EncodeLeft(bool left) {
    Bytes m = start(WireKind::Leave);
    put<uint8_t>(m, left ? 1 : 0);
    return m;
}

Bytes EncodeChanges(uint64_t changes) {
    Bytes m = start(WireKind::Changes);
    put(m, changes);
    return m;
}

std::optional<std::optional<DeviceReply>> DecodeReply(std::span<const uint8_t> message) {
    auto r = readerOf(message, WireKind::Request);
    if (!r)
        return std::nullopt;
    const auto answered = r->get<uint8_t>();
    DeviceReply reply;
    reply.status = r->get<uint32_t>();
    const auto output = r->rest();
    if (!r->ok() || answered > 1 || output.size() > kWireOutputMost)
        return std::nullopt;
    if (!answered) {
        if (reply.status != 0 || !output.empty())
            return std::nullopt;
        // A filled outer optional around an empty inner one: the message decoded, but holds no
        // reply. A plain nullopt would call the message itself bad.
        return std::optional<DeviceReply>();
    }
    reply.output.assign(output.begin(), output.end());
    return std::optional<DeviceReply>(std::move(reply));
}

std::optional<StationState> DecodeStation(std::span<const uint8_t> message) {
    auto r = readerOf(message, WireKind::Station);
    if (!r)
        return std::nullopt;
    StationState s;
    const auto link = r->get<uint8_t>();
    const size_t nameLength = r->get<uint8_t>();
    if (!r->ok() || link > 1 || nameLength > kNameMost)
        return std::nullopt;
    const auto name = r->take(nameLength);
    const size_t count = r->get<uint32_t>();
    // Bounding count first keeps the product and the resize below small; a count of 2 then needs
    // exactly 306 more bytes.
    if (!r->ok() || count > kWireScanEntriesMost)
        return std::nullopt;
    const auto entries = r->take(count * sizeof(BssDescription));
    if (!r->atEnd())
        return std::nullopt;
    s.linkUp = link == 1;
    s.networkName.assign(name.begin(), name.end());
    s.scanTable.resize(count);
    // The data() of an empty vector may be null, which memcpy must not be given even for 0 bytes.
    if (count)
        std::memcpy(s.scanTable.data(), entries.data(), entries.size());
    return s;
}

std::optional<bool> DecodeLeft(std::span<const uint8_t> message) {
    auto r = readerOf(message, WireKind::Leave);
    if (!r)
        return std::nullopt;
    const auto left = r->get<uint8_t>();
    // A missing byte reads as 0 but fails atEnd(), so it does not pass for an answer of false.
    if (!r->atEnd() || left > 1)
        return std::nullopt;
    return left == 1;
}

std::optional<uint64_t> DecodeChanges(std::span<const uint8_t> message) {
    auto r = readerOf(message, WireKind::Changes);
    if (!r)
        return std::nullopt;
    const auto changes = r->get<uint64_t>();
    if (!r->atEnd())
        return std::nullopt;
    return changes;
}

}  // namespace devlink
