// The agent's reading of what clients send and its building of what it answers, on the wire
// layout of interface/logon/auth_wire.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "emulator/agent/agent_behaviour.h"
#include "emulator/agent/agent_keys.h"

namespace emulator::agent {

bool IsSolicitation(ByteSpan datagram);

// A request as the agent reads it; the spans point into the datagram.
struct ClientRequest {
    uint16_t lifetime = 0;
    uint32_t client = 0;    // network order
    uint32_t agent = 0;     // network order
    uint32_t timeWord = 0;  // as sent (little-endian on the wire)
    uint32_t fraction = 0;
    ByteSpan eap;  // the EAP packet by its own length; empty when none
    std::optional<uint32_t> newSpi;
    std::optional<uint32_t> authSpi;
    ByteSpan authCovered;    // from the first byte up to and including the SPI
    ByteSpan authenticator;  // the 16 bytes after the SPI
};

// None when the datagram is not a well-formed request: every extension whole, no extension of
// a type below 0x8000 that the protocol lacks, EXT_AUTH last.
std::optional<ClientRequest> ReadRequest(ByteSpan datagram);

// The EAP response inside a request, as far as the agent needs it.
struct EapResponse {
    uint8_t identifier = 0;
    uint8_t type = 0;     // EAP_IDENTITY, EAP_SIM, ...
    uint8_t subtype = 0;  // of the SIM method
    ByteSpan body;        // after the type (identity) or after the subtype's fixed part
};
std::optional<EapResponse> ReadEapResponse(ByteSpan eap);

Bytes Advertisement(const AgentBehaviour& behaviour, uint32_t agentAddress);

Bytes EapStartRequest(uint8_t identifier, std::span<const uint8_t> versions);
Bytes EapChallengeRequest(uint8_t identifier, uint8_t version, uint32_t keyLifetime,
                          const Digest& macRand, ByteSpan rands);
Bytes EapNotificationRequest(uint8_t identifier, std::string_view text);
Bytes EapSuccess(uint8_t identifier);
Bytes EapFailure(uint8_t identifier);

// A reply: the header for the request it answers, then extensions in the order added.
class ReplyBuilder {
  public:
    ReplyBuilder(uint8_t code, uint16_t lifetime, const ClientRequest& request, uint32_t timeWord);
    ReplyBuilder& Eap(const Bytes& packet);
    ReplyBuilder& FailureText(std::string_view text);
    // Without an EXT_AUTH.
    Bytes Unsigned() const { return bytes_; }
    // With EXT_AUTH for the SPI, its authenticator keyed with key.
    Bytes Signed(uint32_t spi, ByteSpan key) const;

  private:
    void Extension(uint16_t type, ByteSpan body);
    Bytes bytes_;
};

}  // namespace emulator::agent
