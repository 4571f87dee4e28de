// 802.11 management frames as the air carries them: the 24-byte header (destination, source,
// BSSID), then the body of the subtype, no FCS. Beacons and probe responses carry a BSS body
// (bss_body.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/radio/mac_address.h"

namespace emulator {

enum class Management : uint8_t {
    AssociationRequest = 0,
    AssociationResponse = 1,
    ReassociationRequest = 2,
    ReassociationResponse = 3,
    ProbeRequest = 4,
    ProbeResponse = 5,
    Beacon = 8,
    Disassociation = 10,
    Authentication = 11,
    Deauthentication = 12,
};

constexpr MacAddress kBroadcastAddress = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Status codes of authentication and association responses.
constexpr uint16_t kStatusSuccess = 0;
constexpr uint16_t kStatusRefused = 1;
constexpr uint16_t kStatusAlgorithmUnsupported = 13;
constexpr uint16_t kStatusApFull = 17;  // unable to handle additional associated stations
// Reason code of a station that leaves its BSS.
constexpr uint16_t kReasonLeaving = 3;

struct ManagementFrame {
    Management subtype{};
    MacAddress destination{};
    MacAddress source{};
    MacAddress bssid{};
    std::span<const uint8_t> body;
};

// The fields of a management frame; none for a frame of another type or shorter than its header.
// The body refers into frame.
std::optional<ManagementFrame> parseManagementFrame(std::span<const uint8_t> frame);

// Replaces out with the frame, sequence control 0 (the sender stamps it). The body must not
// refer into out.
void writeManagementFrame(const ManagementFrame& frame, std::vector<uint8_t>& out);

// Authentication: algorithm, transaction sequence number, status.
struct AuthenticationBody {
    uint16_t algorithm = 0;
    uint16_t transaction = 1;
    uint16_t status = kStatusSuccess;
};
std::vector<uint8_t> authenticationBody(const AuthenticationBody& body);
std::optional<AuthenticationBody> parseAuthentication(std::span<const uint8_t> body);

// Association and reassociation requests: capability, listen interval, for a reassociation the
// current access point, then the SSID and Supported Rates elements.
struct AssociationRequestBody {
    uint16_t capability = 0;
    uint16_t listenInterval = 0;
    std::optional<MacAddress> currentAccessPoint;  // of a reassociation
    std::string ssid;
    std::vector<uint8_t> rates;
};
std::vector<uint8_t> associationRequestBody(const AssociationRequestBody& body);
std::optional<AssociationRequestBody> parseAssociationRequest(std::span<const uint8_t> body,
                                                              bool reassociation);

// Association identifiers run 1..2007.
constexpr uint16_t kMaxAssociationId = 2007;

// Association and reassociation responses: capability, status, association identifier (its
// two top bits set), Supported Rates.
struct AssociationResponseBody {
    uint16_t capability = 0;
    uint16_t status = kStatusSuccess;
    uint16_t associationId = 0;
    std::vector<uint8_t> rates;
};
std::vector<uint8_t> associationResponseBody(const AssociationResponseBody& body);
std::optional<AssociationResponseBody> parseAssociationResponse(std::span<const uint8_t> body);

// Probe requests: the SSID (empty: any) and Supported Rates elements.
std::vector<uint8_t> probeRequestBody(const std::string& ssid, std::span<const uint8_t> rates);
// The SSID a probe request asks for; none when its first element is not an SSID.
std::optional<std::string> probedSsid(std::span<const uint8_t> body);

// Deauthentication and disassociation: the reason code.
std::vector<uint8_t> reasonBody(uint16_t reason);
std::optional<uint16_t> parseReason(std::span<const uint8_t> body);

}  // namespace emulator
