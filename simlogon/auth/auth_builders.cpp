#include "simlogon/auth/auth_builders.h"

#include <algorithm>
#include <cstring>

#include "simlogon/auth/auth_wire.h"
#include "simlogon/auth/byte_order.h"
#include "simlogon/auth/identification.h"
#include "simlogon/auth/sim_versions.h"

namespace {

constexpr uint32_t kAuthExtensionBytes = kExtensionHeaderBytes + kAuthBodyBytes;
constexpr uint32_t kNewSpiExtensionBytes = kExtensionHeaderBytes + kNewSpiBodyBytes;

using Message = std::unique_ptr<CAuthMessage>;

// A request of the given total size with its header written; null when memory is short.
Message StartRequest(uint32_t totalBytes, const RequestAddresses& addresses, uint16_t lifetime) {
    Message message = CAuthMessage::Make(totalBytes);
    if (!message)
        return nullptr;
    message->Mark(AuthPart::RequestHeader);
    uint8_t* header = message->Append(kHeaderBytes);
    header[0] = MSG_REQUEST;
    PutBe16(header + kHeaderLifetimeAt, lifetime);
    std::memcpy(header + kHeaderClientAt, &addresses.client, sizeof(addresses.client));
    std::memcpy(header + kHeaderAgentAt, &addresses.agent, sizeof(addresses.agent));
    const Identification id = IdentificationNow();
    PutLe32(header + kHeaderTimeWordAt, id.time);
    PutLe32(header + kHeaderFractionWordAt, id.fraction);
    return message;
}

// EXT_EAP carrying one EAP response of the given length, whose first five bytes are written;
// returns the packet.
uint8_t* AppendEapResponse(CAuthMessage& message, AuthPart part, uint8_t identifier,
                           uint16_t length, uint8_t type) {
    message.Mark(AuthPart::EapExtension);
    uint8_t* extension = message.Append(kExtensionHeaderBytes);
    PutBe16(extension, EXT_EAP);
    PutBe16(extension + kExtensionLengthAt, length);
    message.Mark(part);
    uint8_t* eap = message.Append(length);
    eap[0] = EAP_RESPONSE;
    eap[kEapIdentifierAt] = identifier;
    PutBe16(eap + kEapLengthAt, length);
    eap[kEapTypeAt] = type;
    return eap;
}

uint8_t* AppendSimResponse(CAuthMessage& message, AuthPart part, uint8_t identifier,
                           uint16_t length, uint8_t subtype) {
    uint8_t* eap = AppendEapResponse(message, part, identifier, length, EAP_SIM);
    eap[kEapSubtypeAt] = subtype;
    return eap;
}

// EXT_AUTH: type, length and SPI, then the authenticator over everything written so far.
bool AppendAuth(CAuthMessage& message, const CSecurityAssociation& association) {
    message.Mark(AuthPart::Auth);
    uint8_t* extension = message.Append(kAuthExtensionBytes);
    PutBe16(extension, EXT_AUTH);
    PutBe16(extension + kExtensionLengthAt, kAuthBodyBytes);
    PutBe32(extension + kExtensionHeaderBytes, association.spi);
    const uint32_t covered = message.Size() - kAuthenticatorBytes;
    const std::optional<Md5Digest> mac = Authenticator(association, {message.Bytes(), covered});
    if (!mac)
        return false;
    std::copy(mac->begin(), mac->end(), extension + kExtensionHeaderBytes + kSpiBytes);
    return true;
}

}  // namespace

std::unique_ptr<CAuthMessage> BuildSolicitation() {
    Message message = CAuthMessage::Make(kSolicitationBytes);
    if (!message)
        return nullptr;
    message->Mark(AuthPart::Solicitation);
    message->Append(kSolicitationBytes)[0] = MSG_SOLICITATION;
    return message;
}

std::unique_ptr<CAuthMessage> BuildIdentityRequest(const RequestAddresses& addresses,
                                                   std::string_view identity) {
    if (identity.size() > kMostIdentityBytes)
        return nullptr;
    const uint16_t eapBytes = static_cast<uint16_t>(kIdentityResponseFixedBytes + identity.size());
    Message message = StartRequest(kHeaderBytes + kExtensionHeaderBytes + eapBytes, addresses, 0);
    if (!message)
        return nullptr;
    uint8_t* eap =
        AppendEapResponse(*message, AuthPart::IdentityResponse, 0, eapBytes, EAP_IDENTITY);
    std::memcpy(eap + kIdentityResponseFixedBytes, identity.data(), identity.size());
    return message;
}

std::unique_ptr<CAuthMessage> BuildStartResponseRequest(const RequestAddresses& addresses,
                                                        uint8_t eapIdentifier, uint8_t version,
                                                        uint32_t keyLifetime, ByteView nonce) {
    Message message =
        StartRequest(kHeaderBytes + kExtensionHeaderBytes + kStartResponseBytes, addresses, 0);
    if (!message)
        return nullptr;
    uint8_t* eap = AppendSimResponse(*message, AuthPart::SimStartResponse, eapIdentifier,
                                     kStartResponseBytes, EAPSIM_START);
    eap[kSimResponseVersionAt] = version;
    PutBe32(eap + kStartResponseKeyLifetimeAt, keyLifetime);
    std::copy_n(nonce.begin(), std::min(nonce.size(), kNonceBytes), eap + kStartResponseNonceAt);
    return message;
}

std::unique_ptr<CAuthMessage> BuildChallengeResponseRequest(
    const RequestAddresses& addresses, const ChallengeAnswer& answer,
    const CSecurityAssociationTable& associations) {
    const CSecurityAssociation* association = associations.Find(addresses.agent, answer.newSpi);
    if (!association)
        return nullptr;
    const std::optional<Md5Digest> macSres =
        MacSres(answer.sim, PackImsi(answer.imsi), answer.nonce);
    if (!macSres)
        return nullptr;
    Message message = StartRequest(kHeaderBytes + kExtensionHeaderBytes + kChallengeResponseBytes +
                                       kNewSpiExtensionBytes + kAuthExtensionBytes,
                                   addresses, answer.lifetime);
    if (!message)
        return nullptr;
    uint8_t* eap = AppendSimResponse(*message, AuthPart::SimChallengeResponse, answer.eapIdentifier,
                                     kChallengeResponseBytes, EAPSIM_CHALLENGE);
    eap[kSimResponseVersionAt] = answer.version;
    std::copy(macSres->begin(), macSres->end(), eap + kChallengeResponseMacSresAt);

    message->Mark(AuthPart::NewSpi);
    uint8_t* newSpi = message->Append(kNewSpiExtensionBytes);
    PutBe16(newSpi, EXT_NEW_SPI);
    PutBe16(newSpi + kExtensionLengthAt, kNewSpiBodyBytes);
    PutBe32(newSpi + kExtensionHeaderBytes, answer.newSpi);
    PutBe32(newSpi + kExtensionHeaderBytes + kSpiBytes, kNewSpiValue);

    return AppendAuth(*message, *association) ? std::move(message) : nullptr;
}

std::unique_ptr<CAuthMessage> BuildNotificationResponseRequest(const RequestAddresses& addresses,
                                                               uint8_t eapIdentifier) {
    Message message = StartRequest(
        kHeaderBytes + kExtensionHeaderBytes + kNotificationResponseBytes, addresses, 0);
    if (!message)
        return nullptr;
    AppendEapResponse(*message, AuthPart::NotificationResponse, eapIdentifier,
                      kNotificationResponseBytes, EAP_NOTIFICATION);
    return message;
}

std::unique_ptr<CAuthMessage> BuildNakRequest(const RequestAddresses& addresses,
                                              uint8_t eapIdentifier, uint16_t lifetime) {
    Message message =
        StartRequest(kHeaderBytes + kExtensionHeaderBytes + kNakBytes, addresses, lifetime);
    if (!message)
        return nullptr;
    uint8_t* eap = AppendEapResponse(*message, AuthPart::Nak, eapIdentifier, kNakBytes, EAP_NAK);
    eap[kEapTypeAt + 1] = EAP_SIM;
    return message;
}

std::unique_ptr<CAuthMessage> BuildBadSubtypeRequest(const RequestAddresses& addresses,
                                                     uint8_t eapIdentifier, uint8_t subtype) {
    Message message =
        StartRequest(kHeaderBytes + kExtensionHeaderBytes + kBadSubtypeBytes, addresses, 0);
    if (!message)
        return nullptr;
    uint8_t* eap = AppendSimResponse(*message, AuthPart::BadSubtypeResponse, eapIdentifier,
                                     kBadSubtypeBytes, EAPSIM_BAD_SUBTYPE);
    eap[kEapSubtypeAt + 1] = subtype;
    return message;
}

std::unique_ptr<CAuthMessage> BuildBadVersionRequest(const RequestAddresses& addresses,
                                                     uint8_t eapIdentifier) {
    Message message =
        StartRequest(kHeaderBytes + kExtensionHeaderBytes + kBadVersionBytes, addresses, 0);
    if (!message)
        return nullptr;
    uint8_t* eap = AppendSimResponse(*message, AuthPart::BadVersionResponse, eapIdentifier,
                                     kBadVersionBytes, EAPSIM_BAD_VERSION);
    eap[kBadVersionBytes - 1] = kClientSimVersion;
    return message;
}

std::unique_ptr<CAuthMessage> BuildRegistrationRequest(
    const RequestAddresses& addresses, uint16_t lifetime, uint32_t spi,
    const CSecurityAssociationTable& associations) {
    const CSecurityAssociation* association = associations.Find(addresses.agent, spi);
    if (!association)
        return nullptr;
    Message message = StartRequest(kHeaderBytes + kAuthExtensionBytes, addresses, lifetime);
    if (!message)
        return nullptr;
    return AppendAuth(*message, *association) ? std::move(message) : nullptr;
}
