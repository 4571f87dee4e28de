/*
 * Translates between datagrams and the agent's structures. ReadRequest checks and splits a
 * client's request, and ReadEapResponse then takes apart the EAP packet found in it; both return
 * spans into the caller's buffer, which must outlive them. In the other direction the Eap
 * functions build bare EAP packets, and ReplyBuilder wraps them in a reply that echoes fields of
 * the request and can be signed at the end.
 */
#include "emulator/agent/agent_messages.h"

namespace emulator::agent {
namespace {

uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
// The time and fraction words are little-endian, unlike the other numbers in the messages; AddLe32
// is the counterpart.
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}
void Add16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}
void Add32(Bytes& out, uint32_t value) {
    Add16(out, static_cast<uint16_t>(value >> 16));
    Add16(out, static_cast<uint16_t>(value));
}
void AddLe32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
// Addresses stay in network order in memory, as the sockets give them.
void AddAddress(Bytes& out, uint32_t address) {
    // Copied byte by byte without swapping, so the value compares directly with a socket's s_addr.
    const auto* p = reinterpret_cast<const uint8_t*>(&address);
    out.insert(out.end(), p, p + 4);
}
uint32_t ReadAddress(const uint8_t* p) {
    uint32_t address;
    std::copy(p, p + 4, reinterpret_cast<uint8_t*>(&address));
    return address;
}

// The length field counts the whole packet, so it is filled in once the body is in place. A Start
// request offering one version is 5 + 2 + 1 = 8 bytes, giving a length of 00 08.
Bytes EapRequest(uint8_t identifier, uint8_t type, std::initializer_list<ByteSpan> body) {
    Bytes packet = {EAP_REQUEST, identifier, 0, 0, type};
    for (const auto& part : body)
        packet.insert(packet.end(), part.begin(), part.end());
    packet[kEapLengthAt] = static_cast<uint8_t>(packet.size() >> 8);
    packet[kEapLengthAt + 1] = static_cast<uint8_t>(packet.size());
    return packet;
}

}  // namespace

// Longer datagrams pass too; only the minimum size and the first byte are checked.
bool IsSolicitation(ByteSpan datagram) {
    return datagram.size() >= kSolicitationBytes && datagram[0] == MSG_SOLICITATION;
}

std::optional<ClientRequest> ReadRequest(ByteSpan datagram) {
    if (datagram.size() < kHeaderBytes || datagram[0] != MSG_REQUEST)
        return std::nullopt;
    const uint8_t* bytes = datagram.data();
    ClientRequest request;
    request.lifetime = Be16(bytes + kHeaderLifetimeAt);
    request.client = ReadAddress(bytes + kHeaderClientAt);
    request.agent = ReadAddress(bytes + kHeaderAgentAt);
    request.timeWord = Le32(bytes + kHeaderTimeWordAt);
    request.fraction = Le32(bytes + kHeaderFractionWordAt);
    size_t at = kHeaderBytes;
    // Each turn takes one extension and moves at least a header forward, so the loop ends. The
    // header is known to fit before its type and length are read, which also keeps the subtraction
    // in the body check from wrapping below zero.
    while (at < datagram.size()) {
        if (request.authSpi || datagram.size() - at < kExtensionHeaderBytes)
            return std::nullopt;  // EXT_AUTH must be last
        const uint16_t type = Be16(bytes + at);
        const size_t length = Be16(bytes + at + kExtensionLengthAt);
        const size_t body = at + kExtensionHeaderBytes;
        if (datagram.size() - body < length)
            return std::nullopt;
        switch (type) {
            case EXT_EAP:
                // A second EAP packet is refused, and the packet's own length field must agree
                // with the extension's length.
                if (!request.eap.empty() || length < kEapHeaderBytes ||
                    Be16(bytes + body + kEapLengthAt) != length)
                    return std::nullopt;
                request.eap = datagram.subspan(body, length);
                break;
            case EXT_NEW_SPI:
                if (request.newSpi || length != kNewSpiBodyBytes)
                    return std::nullopt;
                request.newSpi = Be32(bytes + body);
                break;
            case EXT_AUTH:
                if (length != kAuthBodyBytes)
                    return std::nullopt;
                request.authSpi = Be32(bytes + body);
                // The signature covers everything from the first byte through the SPI, the same
                // range ReplyBuilder::Signed uses. All three auth fields are set together, so a
                // set authSpi means a 16-byte authenticator is there.
                request.authCovered = datagram.first(body + kSpiBytes);
                request.authenticator =
                    datagram.subspan(body + kSpiBytes, kAuthBodyBytes - kSpiBytes);
                break;
            default:
                // Unknown types from this bound up are skipped by their length; lower ones make
                // the whole request unreadable.
                if (type < kFirstSkippableExtension)
                    return std::nullopt;
        }
        at = body + length;
    }
    return request;
}

std::optional<EapResponse> ReadEapResponse(ByteSpan eap) {
    if (eap.size() <= kEapTypeAt || eap[0] != EAP_RESPONSE)
        return std::nullopt;
    EapResponse response;
    response.identifier = eap[kEapIdentifierAt];
    response.type = eap[kEapTypeAt];
    // Other methods have no subtype: for them the body starts right after the type, and subtype
    // stays 0.
    if (response.type != EAP_SIM) {
        response.body = eap.subspan(kEapTypeAt + 1);
        return response;
    }
    if (eap.size() <= kEapSubtypeAt)
        return std::nullopt;
    response.subtype = eap[kEapSubtypeAt];
    // The body begins just after the subtype, so for Start and Challenge responses its first byte
    // is the version.
    response.body = eap.subspan(kEapSubtypeAt + 1);
    return response;
}

Bytes Advertisement(const AgentBehaviour& behaviour, uint32_t agentAddress) {
    Bytes out = {MSG_ADVERTISEMENT, 0};
    // The count of list entries comes before the fixed fields, so a reader knows where the list
    // ends and extensions begin.
    Add16(out, static_cast<uint16_t>(behaviour.advertisedList.size()));
    Add16(out, behaviour.advertisedValue);
    Add16(out, behaviour.lifetimeLimit);
    for (uint32_t value : behaviour.advertisedList)
        Add32(out, value);
    if (behaviour.advertiseAddress) {
        Add16(out, EXT_AGENT_ADDRESS);
        Add16(out, kAgentAddressBytes);
        AddAddress(out, agentAddress);
    }
    return out;
}

Bytes EapStartRequest(uint8_t identifier, std::span<const uint8_t> versions) {
    const uint8_t head[] = {EAPSIM_START, static_cast<uint8_t>(versions.size())};
    return EapRequest(identifier, EAP_SIM, {head, versions});
}

Bytes EapChallengeRequest(uint8_t identifier, uint8_t version, uint32_t keyLifetime,
                          const Digest& macRand, ByteSpan rands) {
    // The RANDs come last without a count; their number follows from the packet's length.
    Bytes head = {EAPSIM_CHALLENGE, version, 0};
    Add32(head, keyLifetime);
    return EapRequest(identifier, EAP_SIM, {head, macRand, rands});
}

Bytes EapNotificationRequest(uint8_t identifier, std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return EapRequest(identifier, EAP_NOTIFICATION, {ByteSpan(bytes, text.size())});
}

Bytes EapSuccess(uint8_t identifier) {
    // Success and failure packets are a bare header, so the length is the header size itself.
    return {EAP_SUCCESS, identifier, 0, kEapHeaderBytes};
}

Bytes EapFailure(uint8_t identifier) {
    return {EAP_FAILURE, identifier, 0, kEapHeaderBytes};
}

// Client, agent and fraction are echoed from the request, which lets the client match the reply to
// it. The time word is the caller's choice: the request's own, or the agent's clock for a resync.
ReplyBuilder::ReplyBuilder(uint8_t code, uint16_t lifetime, const ClientRequest& request,
                           uint32_t timeWord) {
    bytes_ = {MSG_REPLY, code};
    Add16(bytes_, lifetime);
    AddAddress(bytes_, request.client);
    AddAddress(bytes_, request.agent);
    AddLe32(bytes_, timeWord);
    AddLe32(bytes_, request.fraction);
}

void ReplyBuilder::Extension(uint16_t type, ByteSpan body) {
    Add16(bytes_, type);
    Add16(bytes_, static_cast<uint16_t>(body.size()));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
}

ReplyBuilder& ReplyBuilder::Eap(const Bytes& packet) {
    Extension(EXT_EAP, packet);
    return *this;
}

ReplyBuilder& ReplyBuilder::FailureText(std::string_view text) {
    Extension(EXT_FAILURE_TEXT,
              ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return *this;
}

// Works on a copy, so the builder itself stays unsigned. The authenticator is computed after the
// SPI is appended and before it is added itself; moving either step changes the covered range and
// the client's check would fail.
Bytes ReplyBuilder::Signed(uint32_t spi, ByteSpan key) const {
    Bytes out = bytes_;
    Add16(out, EXT_AUTH);
    Add16(out, kAuthBodyBytes);
    Add32(out, spi);
    const Digest authenticator = HmacMd5(key, {out});
    out.insert(out.end(), authenticator.begin(), authenticator.end());
    return out;
}

}  // namespace emulator::agent
