/*
 * Builds the messages a client sends to an agent to log on with its SIM: a solicitation, and
 * requests that carry an EAP response, an authenticator or both. A request starts with a common
 * header, to which the EAP extension is added where needed; the individual builders then fill in
 * the fields of their own response. Size is settled when a message is made, and the parts are
 * marked and appended in wire order. An authenticator goes last, because it covers everything
 * before it. The caller owns the result, and null means that no message could be built.
 */
#include "simlogon/auth/auth_builders.h"

#include <algorithm>
#include <cstring>

#include "interface/logon/auth_wire.h"
#include "simlogon/auth/byte_order.h"
#include "simlogon/auth/identification.h"
#include "simlogon/auth/sim_versions.h"

namespace {

// An extension is a small header, with type and length, followed by its body. The length field
// counts the body alone, while these totals include the header.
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
    // Copied byte for byte, so both addresses go out in the order in which the caller holds them.
    std::memcpy(header + kHeaderClientAt, &addresses.client, sizeof(addresses.client));
    std::memcpy(header + kHeaderAgentAt, &addresses.agent, sizeof(addresses.agent));
    const Identification id = IdentificationNow();
    // These two words are written little-endian, unlike the lifetime and the extension fields;
    // changing the order changes what the agent reads.
    PutLe32(header + kHeaderTimeWordAt, id.time);
    PutLe32(header + kHeaderFractionWordAt, id.fraction);
    return message;
}

// One EAP response inside a request: its part, identifier, length, type and, for the SIM
// method, subtype.
struct EapResponse {
    AuthPart part;
    uint8_t identifier;
    // Counts the whole response from its code byte on, not just the data after the type.
    uint16_t length;
    uint8_t type;
    // Has a default because only EAP_SIM responses write it; the others are initialised with four
    // values.
    uint8_t subtype = 0;
};

// A request with its header and EXT_EAP, the response written up to its type (and subtype), and
// room for extraBytes after it; *eap is the response. Null when memory is short.
Message RequestWithEap(const RequestAddresses& addresses, uint16_t lifetime,
                       const EapResponse& response, uint32_t extraBytes, uint8_t** eap) {
    // extraBytes must match what the caller appends later, as the total is fixed here. It is 0
    // except for the challenge response, which adds two more extensions.
    Message message = StartRequest(
        kHeaderBytes + kExtensionHeaderBytes + response.length + extraBytes, addresses, lifetime);
    if (!message)
        return nullptr;
    message->Mark(AuthPart::EapExtension);
    uint8_t* extension = message->Append(kExtensionHeaderBytes);
    PutBe16(extension, EXT_EAP);
    // The response is the extension's entire body, so the same length is written here and again
    // inside the response.
    PutBe16(extension + kExtensionLengthAt, response.length);
    message->Mark(response.part);
    *eap = message->Append(response.length);
    (*eap)[0] = EAP_RESPONSE;
    (*eap)[kEapIdentifierAt] = response.identifier;
    PutBe16(*eap + kEapLengthAt, response.length);
    (*eap)[kEapTypeAt] = response.type;
    // Other types have no subtype, so that position is left to their builders.
    if (response.type == EAP_SIM)
        (*eap)[kEapSubtypeAt] = response.subtype;
    return message;
}

// EXT_AUTH: type, length and SPI, then the authenticator over everything written so far.
bool AppendAuth(CAuthMessage& message, const CSecurityAssociation& association) {
    // Must be the last part appended, and nothing before it may change afterwards, or the
    // authenticator no longer matches the message.
    message.Mark(AuthPart::Auth);
    uint8_t* extension = message.Append(kAuthExtensionBytes);
    PutBe16(extension, EXT_AUTH);
    PutBe16(extension + kExtensionLengthAt, kAuthBodyBytes);
    PutBe32(extension + kExtensionHeaderBytes, association.spi);
    // The size already includes this extension, so taking off the authenticator leaves its type,
    // length and SPI covered. They therefore have to be written before the digest is computed.
    const uint32_t covered = message.Size() - kAuthenticatorBytes;
    const std::optional<Md5Digest> mac = Authenticator(association, {message.Bytes(), covered});
    // The message is unfinished at this point; both callers drop it and return null.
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
    // The type is the only field set here: a solicitation needs no addresses, lifetime or
    // identification from the caller.
    message->Append(kSolicitationBytes)[0] = MSG_SOLICITATION;
    return message;
}

std::unique_ptr<CAuthMessage> BuildIdentityRequest(const RequestAddresses& addresses,
                                                   std::string_view identity) {
    // An identity that is too long is refused, not cut, and this happens before the length is
    // narrowed to 16 bits.
    if (identity.size() > kMostIdentityBytes)
        return nullptr;
    const uint16_t length = static_cast<uint16_t>(kIdentityResponseFixedBytes + identity.size());
    uint8_t* eap = nullptr;
    // The identifier is a fixed 0 here, while the other EAP builders take theirs from the caller.
    // A 20-character identity gives a response of kIdentityResponseFixedBytes + 20 bytes.
    Message message = RequestWithEap(
        addresses, 0, {AuthPart::IdentityResponse, 0, length, EAP_IDENTITY}, 0, &eap);
    if (message)
        std::memcpy(eap + kIdentityResponseFixedBytes, identity.data(), identity.size());
    return message;
}

std::unique_ptr<CAuthMessage> BuildStartResponseRequest(const RequestAddresses& addresses,
                                                        uint8_t eapIdentifier, uint8_t version,
                                                        uint32_t keyLifetime, ByteView nonce) {
    uint8_t* eap = nullptr;
    Message message = RequestWithEap(
        addresses, 0,
        {AuthPart::SimStartResponse, eapIdentifier, kStartResponseBytes, EAP_SIM, EAPSIM_START}, 0,
        &eap);
    if (!message)
        return nullptr;
    eap[kSimResponseVersionAt] = version;
    PutBe32(eap + kStartResponseKeyLifetimeAt, keyLifetime);
    // Copies at most kNonceBytes, so a longer nonce is cut to its field and a shorter one fills
    // only the beginning.
    std::copy_n(nonce.begin(), std::min(nonce.size(), kNonceBytes), eap + kStartResponseNonceAt);
    return message;
}

std::unique_ptr<CAuthMessage> BuildChallengeResponseRequest(
    const RequestAddresses& addresses, const ChallengeAnswer& answer,
    const CSecurityAssociationTable& associations) {
    // The association for the new SPI must be in the table before this call, since its key
    // authenticates this very request. Without it nothing is built.
    const CSecurityAssociation* association = associations.Find(addresses.agent, answer.newSpi);
    if (!association)
        return nullptr;
    // Proves knowledge of the SIM's result, bound to the subscriber and to the nonce. Computed
    // before the message is made, so a failure leaves nothing to undo.
    const std::optional<Md5Digest> macSres =
        MacSres(answer.sim, PackImsi(answer.imsi), answer.nonce);
    if (!macSres)
        return nullptr;
    uint8_t* eap = nullptr;
    // The extra room is exactly the new-SPI and authentication extensions appended below.
    Message message = RequestWithEap(addresses, answer.lifetime,
                                     {AuthPart::SimChallengeResponse, answer.eapIdentifier,
                                      kChallengeResponseBytes, EAP_SIM, EAPSIM_CHALLENGE},
                                     kNewSpiExtensionBytes + kAuthExtensionBytes, &eap);
    if (!message)
        return nullptr;
    eap[kSimResponseVersionAt] = answer.version;
    std::copy(macSres->begin(), macSres->end(), eap + kChallengeResponseMacSresAt);

    // Placed ahead of the authentication extension so that the authenticator covers the announced
    // SPI too.
    message->Mark(AuthPart::NewSpi);
    uint8_t* newSpi = message->Append(kNewSpiExtensionBytes);
    PutBe16(newSpi, EXT_NEW_SPI);
    PutBe16(newSpi + kExtensionLengthAt, kNewSpiBodyBytes);
    PutBe32(newSpi + kExtensionHeaderBytes, answer.newSpi);
    PutBe32(newSpi + kExtensionHeaderBytes + kSpiBytes, kNewSpiValue);

    // The move is required: choosing between the message and null would otherwise copy a
    // unique_ptr. If authentication fails, the message is freed on return.
    return AppendAuth(*message, *association) ? std::move(message) : nullptr;
}

std::unique_ptr<CAuthMessage> BuildNotificationResponseRequest(const RequestAddresses& addresses,
                                                               uint8_t eapIdentifier) {
    // Nothing is filled in after the common fields; the pointer is there only because
    // RequestWithEap needs somewhere to put it.
    uint8_t* eap = nullptr;
    return RequestWithEap(addresses, 0,
                          {AuthPart::NotificationResponse, eapIdentifier,
                           kNotificationResponseBytes, EAP_NOTIFICATION},
                          0, &eap);
}

std::unique_ptr<CAuthMessage> BuildNakRequest(const RequestAddresses& addresses,
                                              uint8_t eapIdentifier, uint16_t lifetime) {
    uint8_t* eap = nullptr;
    Message message = RequestWithEap(addresses, lifetime,
                                     {AuthPart::Nak, eapIdentifier, kNakBytes, EAP_NAK}, 0, &eap);
    // Declines the method offered and names the SIM method as the one wanted instead.
    if (message)
        eap[kNakDesiredTypeAt] = EAP_SIM;
    return message;
}

std::unique_ptr<CAuthMessage> BuildBadSubtypeRequest(const RequestAddresses& addresses,
                                                     uint8_t eapIdentifier, uint8_t subtype) {
    uint8_t* eap = nullptr;
    Message message = RequestWithEap(addresses, 0,
                                     {AuthPart::BadSubtypeResponse, eapIdentifier, kBadSubtypeBytes,
                                      EAP_SIM, EAPSIM_BAD_SUBTYPE},
                                     0, &eap);
    if (message)
        eap[kBadSubtypeRequestSubtypeAt] = subtype;
    return message;
}

std::unique_ptr<CAuthMessage> BuildBadVersionRequest(const RequestAddresses& addresses,
                                                     uint8_t eapIdentifier) {
    uint8_t* eap = nullptr;
    Message message = RequestWithEap(addresses, 0,
                                     {AuthPart::BadVersionResponse, eapIdentifier, kBadVersionBytes,
                                      EAP_SIM, EAPSIM_BAD_VERSION},
                                     0, &eap);
    if (message)
        eap[kBadVersionClientVersionAt] = kClientSimVersion;
    return message;
}

std::unique_ptr<CAuthMessage> BuildRegistrationRequest(
    const RequestAddresses& addresses, uint16_t lifetime, uint32_t spi,
    const CSecurityAssociationTable& associations) {
    // Looked up first, so an SPI unknown for this agent costs no message.
    const CSecurityAssociation* association = associations.Find(addresses.agent, spi);
    if (!association)
        return nullptr;
    // Carries no EAP extension: the header is followed directly by the authentication extension,
    // which proves possession of the key agreed earlier.
    Message message = StartRequest(kHeaderBytes + kAuthExtensionBytes, addresses, lifetime);
    if (!message)
        return nullptr;
    return AppendAuth(*message, *association) ? std::move(message) : nullptr;
}
