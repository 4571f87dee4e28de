/*
 * Translates 802.11 management frames and their bodies between bytes and structs. A received frame
 * goes through parseManagementFrame first, and its subtype tells the caller which body parser
 * fits; a sender builds the body first and passes a view of it to writeManagementFrame. Body
 * parsers check the length of the fixed fields before reading them and take the rest from
 * elementsOf, which stops at a truncated element. A parsed frame's body is a view, while parsed
 * SSIDs and rates are copies.
 */
#include "emulator/radio/management_frame.h"

#include <algorithm>

#include "emulator/radio/frame_header.h"
#include "emulator/radio/information_elements.h"

namespace emulator {
namespace {

constexpr size_t kMaxSsidBytes = 32;

// Little-endian, with no bounds check of its own: each caller first compares the body's size with
// its fixed part.
uint16_t read16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void putAddress(std::vector<uint8_t>& out, size_t at, const MacAddress& address) {
    std::copy(address.begin(), address.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// The order matters, since parseAssociationRequest accepts only the SSID first and the rates
// second. Each length is written as one byte, so neither may exceed 255 bytes, and an SSID above
// 32 is refused when parsed.
void putSsidAndRates(std::vector<uint8_t>& out, const std::string& ssid,
                     std::span<const uint8_t> rates) {
    putElement(out, kElementSsid,
               std::span(reinterpret_cast<const uint8_t*>(ssid.data()), ssid.size()));
    putElement(out, kElementRates, rates);
}

}  // namespace

std::optional<ManagementFrame> parseManagementFrame(std::span<const uint8_t> frame) {
    if (frame.size() < kFrameHeaderLength)
        return std::nullopt;
    const uint16_t control = frameControlOf(frame);
    if ((control & kFrameTypeBits) != kFrameTypeManagement)
        return std::nullopt;
    // The subtype is the upper half of the first byte: control 0x00B0 gives 11, Authentication. A
    // number without an enumerator, such as 9, is cast all the same, so a switch on the subtype
    // needs a default.
    return ManagementFrame{.subtype = static_cast<Management>((control >> 4) & 0x0F),
                           .destination = addressIn(frame, kHeaderAddress1),
                           .source = addressIn(frame, kHeaderAddress2),
                           .bssid = addressIn(frame, kHeaderAddress3),
                           .body = frame.subspan(kFrameHeaderLength)};
}

void writeManagementFrame(const ManagementFrame& frame, std::vector<uint8_t>& out) {
    out.assign(kFrameHeaderLength, 0);
    // The reverse of the parser's shift: Beacon, 8, becomes 0x80. The type bits stay 0, which
    // means management, and the second byte keeps its zero, so no DS or retry bit is set.
    out[0] = static_cast<uint8_t>(static_cast<uint8_t>(frame.subtype) << 4);
    putAddress(out, kHeaderAddress1, frame.destination);
    putAddress(out, kHeaderAddress2, frame.source);
    putAddress(out, kHeaderAddress3, frame.bssid);
    out.insert(out.end(), frame.body.begin(), frame.body.end());
}

std::vector<uint8_t> authenticationBody(const AuthenticationBody& body) {
    std::vector<uint8_t> out;
    put16(out, body.algorithm);
    put16(out, body.transaction);
    put16(out, body.status);
    return out;
}

std::optional<AuthenticationBody> parseAuthentication(std::span<const uint8_t> body) {
    if (body.size() < 6)
        return std::nullopt;
    return AuthenticationBody{read16(body, 0), read16(body, 2), read16(body, 4)};
}

std::vector<uint8_t> associationRequestBody(const AssociationRequestBody& body) {
    std::vector<uint8_t> out;
    put16(out, body.capability);
    put16(out, body.listenInterval);
    // Presence of the address alone decides the layout, so it must be set exactly when the body
    // goes into a reassociation request.
    if (body.currentAccessPoint)
        out.insert(out.end(), body.currentAccessPoint->begin(), body.currentAccessPoint->end());
    putSsidAndRates(out, body.ssid, body.rates);
    return out;
}

std::optional<AssociationRequestBody> parseAssociationRequest(std::span<const uint8_t> body,
                                                              bool reassociation) {
    // The body itself does not say which form it has, so the caller passes it from the subtype. A
    // reassociation has 4 + 6 = 10 fixed bytes, the address sitting at offset 4.
    const size_t fixed = reassociation ? 10 : 4;
    if (body.size() < fixed)
        return std::nullopt;
    const std::vector<Element> elements = elementsOf(body.subspan(fixed));
    // Elements after the first two are ignored. A length byte can say up to 255, so the SSID's
    // limit is checked here.
    if (elements.size() < 2 || elements[0].id != kElementSsid ||
        elements[0].data.size() > kMaxSsidBytes || elements[1].id != kElementRates)
        return std::nullopt;
    AssociationRequestBody request{.capability = read16(body, 0),
                                   .listenInterval = read16(body, 2),
                                   .currentAccessPoint = std::nullopt,
                                   .ssid = {elements[0].data.begin(), elements[0].data.end()},
                                   .rates = {elements[1].data.begin(), elements[1].data.end()}};
    if (reassociation)
        request.currentAccessPoint = addressIn(body, 4);
    return request;
}

std::vector<uint8_t> associationResponseBody(const AssociationResponseBody& body) {
    std::vector<uint8_t> out;
    put16(out, body.capability);
    put16(out, body.status);
    // Identifier 1 goes out as 0xC001, and parseAssociationResponse masks it with 0x3FFF to get 1
    // back.
    put16(out, static_cast<uint16_t>(body.associationId | 0xC000));
    putElement(out, kElementRates, body.rates);
    return out;
}

std::optional<AssociationResponseBody> parseAssociationResponse(std::span<const uint8_t> body) {
    if (body.size() < 6)
        return std::nullopt;
    AssociationResponseBody response{
        .capability = read16(body, 0),
        .status = read16(body, 2),
        .associationId = static_cast<uint16_t>(read16(body, 4) & 0x3FFF),
        .rates = {}};
    const std::vector<Element> elements = elementsOf(body.subspan(6));
    // Unlike in a request, missing rates are no error: the response is returned with an empty
    // list.
    if (!elements.empty() && elements[0].id == kElementRates)
        response.rates.assign(elements[0].data.begin(), elements[0].data.end());
    return response;
}

std::vector<uint8_t> probeRequestBody(const std::string& ssid, std::span<const uint8_t> rates) {
    std::vector<uint8_t> out;
    putSsidAndRates(out, ssid, rates);
    return out;
}

// An SSID element of length 0 yields an empty string, which callers must tell apart from no value
// at all.
std::optional<std::string> probedSsid(std::span<const uint8_t> body) {
    const std::vector<Element> elements = elementsOf(body);
    if (elements.empty() || elements[0].id != kElementSsid ||
        elements[0].data.size() > kMaxSsidBytes)
        return std::nullopt;
    return std::string(elements[0].data.begin(), elements[0].data.end());
}

std::vector<uint8_t> reasonBody(uint16_t reason) {
    std::vector<uint8_t> out;
    put16(out, reason);
    return out;
}

std::optional<uint16_t> parseReason(std::span<const uint8_t> body) {
    if (body.size() < 2)
        return std::nullopt;
    return read16(body, 0);
}

}  // namespace emulator
