// One message of the SIM logon protocol in memory: its bytes, and where each part that was built
// or found by parsing lies in them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "simlogon/auth/byte_view.h"
#include "simlogon/auth/identification.h"

enum class AuthPart {
    Solicitation,
    Advertisement,
    RequestHeader,
    ReplyHeader,
    EapExtension,
    NewSpi,
    Auth,
    FailureText,
    AgentAddress,
    EapSuccess,
    EapFailure,
    EapRequest,  // of any type
    IdentityResponse,
    NotificationRequest,
    NotificationResponse,
    Nak,
    SimStartRequest,
    SimStartResponse,
    SimChallengeRequest,
    SimChallengeResponse,
    BadSubtypeResponse,
    BadVersionResponse,
};
constexpr size_t kAuthPartCount = static_cast<size_t>(AuthPart::BadVersionResponse) + 1;

enum AuthParseResult {
    PARSE_OK = 0,
    PARSE_UNKNOWN_TYPE = 1,       // no message or an unknown type
    PARSE_UNKNOWN_EXTENSION = 2,  // below 0x8000
    PARSE_TRUNCATED = 3,          // truncated or inconsistent length
    PARSE_UNKNOWN_EAP_CODE = 4,
    PARSE_UNKNOWN_EAP_TYPE = 5,     // answered with a Nak
    PARSE_UNKNOWN_SIM_SUBTYPE = 6,  // answered with EAPSIM_BAD_SUBTYPE
    PARSE_UNSUPPORTED_VERSION = 7,  // answered with EAPSIM_BAD_VERSION
    PARSE_MISPLACED_EXTENSION = 8,  // duplicate or misplaced, or an advertisement's list overruns
};

constexpr uint32_t kReceiveBufferBytes = 65535;

class CAuthMessage {
  public:
    // A zero-filled message of that capacity, empty; null when memory is short.
    static std::unique_ptr<CAuthMessage> Make(uint32_t capacity);
    ~CAuthMessage();
    CAuthMessage(const CAuthMessage&) = delete;
    CAuthMessage& operator=(const CAuthMessage&) = delete;

    uint8_t* Bytes() { return bytes_; }
    const uint8_t* Bytes() const { return bytes_; }
    uint32_t Size() const { return size_; }
    uint32_t Capacity() const { return capacity_; }
    ByteView View() const { return {bytes_, size_}; }

    // Receiving: every byte and reference is cleared before a read, which then says what came.
    void ClearForReceive();
    void SetReceived(uint32_t size, uint32_t senderAddress, uint16_t senderPort);
    uint32_t SenderAddress() const { return senderAddress_; }
    uint16_t SenderPort() const { return senderPort_; }

    // Checks a received datagram and finds its parts.
    AuthParseResult Parse();

    bool Has(AuthPart part) const { return parts_[Index(part)] >= 0; }
    // The part's first byte, or null when the message has none.
    const uint8_t* Part(AuthPart part) const;
    uint32_t PartOffset(AuthPart part) const { return static_cast<uint32_t>(parts_[Index(part)]); }

    // Building: appends zeroed bytes (the capacity must hold them) and marks where parts begin.
    uint8_t* Append(uint32_t count);
    void Mark(AuthPart part) { parts_[Index(part)] = static_cast<int32_t>(size_); }

    // The fields below read their part, which must be there (Has).
    // The request or reply header's fields.
    uint8_t HeaderCode() const;
    uint16_t HeaderLifetime() const;
    uint32_t HeaderClientAddress() const;  // network order
    uint32_t HeaderAgentAddress() const;   // network order
    Identification HeaderIdentification() const;

    // The EAP request's identifier and whole length.
    uint8_t EapIdentifier() const;
    uint16_t EapLength() const;
    uint8_t EapSimSubtype() const;
    ByteView StartVersions() const;
    uint32_t ChallengeKeyLifetime() const;
    ByteView ChallengeMacRand() const;
    ByteView ChallengeRands() const;

    uint32_t AuthSpi() const;
    // The bytes the authenticator covers: from the first byte up to and including the SPI.
    ByteView AuthCovered() const;
    ByteView Authenticator() const;
    // At most its first 256 bytes.
    ByteView FailureText() const;
    uint32_t AgentAddressExtension() const;  // network order

    uint16_t AdvertisedValue() const;
    uint16_t AdvertisedLifetimeLimit() const;
    bool AdvertisementLists(uint32_t value) const;

  private:
    explicit CAuthMessage(uint8_t* bytes, uint32_t capacity);
    static size_t Index(AuthPart part) { return static_cast<size_t>(part); }

    AuthParseResult ParseExtension();
    AuthParseResult ParseEap();
    void MarkAt(AuthPart part, uint32_t offset) {
        parts_[Index(part)] = static_cast<int32_t>(offset);
    }
    const uint8_t* HeaderPart() const;
    uint16_t ExtensionLength(AuthPart part) const;

    uint32_t size_ = 0;
    uint32_t capacity_;
    uint32_t cursor_ = 0;
    uint32_t senderAddress_ = 0;
    uint16_t senderPort_ = 0;
    std::array<int32_t, kAuthPartCount> parts_;
    uint8_t* bytes_;
};
