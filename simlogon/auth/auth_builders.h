// The messages the client sends. Each builder returns the whole message, or nothing when memory
// is short or when it needs a security association that does not exist. A request starts with
// the 20-byte header (code 0, the addresses, a fresh identification), which the engine reads
// back from the built message.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "simlogon/auth/auth_message.h"
#include "simlogon/auth/security_association.h"
#include "simlogon/auth/sim_keys.h"

struct RequestAddresses {
    uint32_t client = 0;  // the local address, network order
    uint32_t agent = 0;   // network order
};

std::unique_ptr<CAuthMessage> BuildSolicitation();

// The identity ("0", the IMSI digits, "@", the realm) goes without a terminator; one longer than
// 255 bytes is not built.
std::unique_ptr<CAuthMessage> BuildIdentityRequest(const RequestAddresses& addresses,
                                                   std::string_view identity);
std::unique_ptr<CAuthMessage> BuildStartResponseRequest(const RequestAddresses& addresses,
                                                        uint8_t eapIdentifier, uint8_t version,
                                                        uint32_t keyLifetime, ByteView nonce);

struct ChallengeAnswer {
    uint8_t eapIdentifier = 0;
    uint8_t version = 0;
    uint16_t lifetime = 0;  // the registration lifetime asked for
    SimResults sim = {};
    std::string_view imsi = {};  // the IMSI digits
    ByteView nonce = {};         // NONCE_MT
    uint32_t newSpi = 0;         // of the association the verified challenge made
};
// EXT_EAP with MAC_SRES, EXT_NEW_SPI and EXT_AUTH with the association (agent, new SPI).
std::unique_ptr<CAuthMessage> BuildChallengeResponseRequest(
    const RequestAddresses& addresses, const ChallengeAnswer& answer,
    const CSecurityAssociationTable& associations);

std::unique_ptr<CAuthMessage> BuildNotificationResponseRequest(const RequestAddresses& addresses,
                                                               uint8_t eapIdentifier);
std::unique_ptr<CAuthMessage> BuildNakRequest(const RequestAddresses& addresses,
                                              uint8_t eapIdentifier, uint16_t lifetime);
std::unique_ptr<CAuthMessage> BuildBadSubtypeRequest(const RequestAddresses& addresses,
                                                     uint8_t eapIdentifier, uint8_t subtype);
std::unique_ptr<CAuthMessage> BuildBadVersionRequest(const RequestAddresses& addresses,
                                                     uint8_t eapIdentifier);
// Lifetime 0 is a deregistration.
std::unique_ptr<CAuthMessage> BuildRegistrationRequest(
    const RequestAddresses& addresses, uint16_t lifetime, uint32_t spi,
    const CSecurityAssociationTable& associations);
