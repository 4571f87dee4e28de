/*
 * Keeps a message as one fixed buffer plus a table of part offsets, and reads protocol fields out
 * of it on demand. A message to send grows through Mark and Append; a received one goes through
 * ClearForReceive, SetReceived and then Parse, which fills the same table. The field readers do
 * not test whether their part is there: they add a fixed distance to its offset, so callers ask
 * Has first and lean on the lengths Parse has checked.
 */
#include "simlogon/auth/auth_message.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "interface/logon/auth_wire.h"
#include "simlogon/auth/byte_order.h"

std::unique_ptr<CAuthMessage> CAuthMessage::Make(uint32_t capacity) {
    // A capacity of zero still gets one byte, so the buffer pointer is never null in a live
    // message. The trailing parentheses zero the bytes, which Append relies on.
    uint8_t* bytes = new (std::nothrow) uint8_t[capacity ? capacity : 1]();
    if (!bytes)
        return nullptr;
    CAuthMessage* message = new (std::nothrow) CAuthMessage(bytes, capacity);
    // No message took ownership of the buffer, so it must be freed here; the null pointer then
    // goes back to the caller.
    if (!message)
        delete[] bytes;
    return std::unique_ptr<CAuthMessage>(message);
}

CAuthMessage::CAuthMessage(uint8_t* bytes, uint32_t capacity) : capacity_(capacity), bytes_(bytes) {
    // Absence is -1 because 0 is a real offset: Parse marks the advertisement and the reply header
    // there.
    parts_.fill(-1);
}

CAuthMessage::~CAuthMessage() {
    delete[] bytes_;
}

void CAuthMessage::ClearForReceive() {
    std::memset(bytes_, 0, capacity_);
    size_ = cursor_ = 0;
    senderAddress_ = 0;
    senderPort_ = 0;
    parts_.fill(-1);
}

void CAuthMessage::SetReceived(uint32_t size, uint32_t senderAddress, uint16_t senderPort) {
    // Clamping keeps size_ within capacity_, on which the subtraction in Append and every bound in
    // Parse depend.
    size_ = std::min(size, capacity_);
    senderAddress_ = senderAddress;
    senderPort_ = senderPort;
}

const uint8_t* CAuthMessage::Part(AuthPart part) const {
    return Has(part) ? bytes_ + parts_[Index(part)] : nullptr;
}

uint8_t* CAuthMessage::Append(uint32_t count) {
    // Comparing with the room left avoids a sum that could wrap. With capacity 100 and size 90, a
    // count of 10 fits and 11 aborts.
    if (count > capacity_ - size_) {
        // A builder's size table and its writes disagree: a fault of the code, not of input.
        std::fprintf(stderr, "CAuthMessage: %u bytes do not fit\n", count);
        std::abort();
    }
    // The buffer is never reallocated, so pointers returned earlier stay valid. Mark records
    // size_, so it has to be called before the Append that adds the part's bytes.
    uint8_t* at = bytes_ + size_;
    size_ += count;
    return at;
}

const uint8_t* CAuthMessage::HeaderPart() const {
    return Has(AuthPart::ReplyHeader) ? Part(AuthPart::ReplyHeader) : Part(AuthPart::RequestHeader);
}

uint8_t CAuthMessage::HeaderCode() const {
    return HeaderPart()[kHeaderCodeAt];
}

uint16_t CAuthMessage::HeaderLifetime() const {
    return GetBe16(HeaderPart() + kHeaderLifetimeAt);
}

uint32_t CAuthMessage::HeaderClientAddress() const {
    uint32_t address;
    // The bytes are copied as they stand, which keeps network order and needs no alignment of the
    // field.
    std::memcpy(&address, HeaderPart() + kHeaderClientAt, sizeof(address));
    return address;
}

uint32_t CAuthMessage::HeaderAgentAddress() const {
    uint32_t address;
    std::memcpy(&address, HeaderPart() + kHeaderAgentAt, sizeof(address));
    return address;
}

Identification CAuthMessage::HeaderIdentification() const {
    return {GetLe32(HeaderPart() + kHeaderTimeWordAt),
            GetLe32(HeaderPart() + kHeaderFractionWordAt)};
}

uint8_t CAuthMessage::EapIdentifier() const {
    return Part(AuthPart::EapRequest)[kEapIdentifierAt];
}

uint16_t CAuthMessage::EapLength() const {
    return GetBe16(Part(AuthPart::EapRequest) + kEapLengthAt);
}

uint8_t CAuthMessage::EapSimSubtype() const {
    return Part(AuthPart::EapRequest)[kEapSubtypeAt];
}

ByteView CAuthMessage::StartVersions() const {
    const uint8_t* start = Part(AuthPart::SimStartRequest);
    // The count byte sets the size of the view; Parse accepted the start request only after
    // matching it against the packet's length.
    return {start + kStartVersionsAt, start[kStartVersionCountAt]};
}

uint32_t CAuthMessage::ChallengeKeyLifetime() const {
    return GetBe32(Part(AuthPart::SimChallengeRequest) + kChallengeKeyLifetimeAt);
}

ByteView CAuthMessage::ChallengeMacRand() const {
    return {Part(AuthPart::SimChallengeRequest) + kChallengeMacRandAt, 16};
}

ByteView CAuthMessage::ChallengeRands() const {
    const uint8_t* challenge = Part(AuthPart::SimChallengeRequest);
    // This cannot go below zero for a parsed challenge, because RandAreaFits has refused lengths
    // that end before the first RAND.
    return {challenge + kChallengeRandsAt, EapLength() - kChallengeRandsAt};
}

uint16_t CAuthMessage::ExtensionLength(AuthPart part) const {
    return GetBe16(Part(part) + kExtensionLengthAt);
}

uint32_t CAuthMessage::AuthSpi() const {
    return GetBe32(Part(AuthPart::Auth) + kExtensionHeaderBytes);
}

ByteView CAuthMessage::AuthCovered() const {
    return {bytes_, PartOffset(AuthPart::Auth) + kExtensionHeaderBytes + kSpiBytes};
}

ByteView CAuthMessage::Authenticator() const {
    return {Part(AuthPart::Auth) + kExtensionHeaderBytes + kSpiBytes, 16};
}

ByteView CAuthMessage::FailureText() const {
    // The text carries no terminator, so the extension's length bounds it: 12 bytes give 12, a
    // longer text is cut at kFailureTextMost, and a length of zero gives an empty view.
    return {Part(AuthPart::FailureText) + kExtensionHeaderBytes,
            std::min<size_t>(ExtensionLength(AuthPart::FailureText), kFailureTextMost)};
}

uint32_t CAuthMessage::AgentAddressExtension() const {
    uint32_t address;
    std::memcpy(&address, Part(AuthPart::AgentAddress) + kExtensionHeaderBytes, sizeof(address));
    return address;
}

uint16_t CAuthMessage::AdvertisedValue() const {
    return GetBe16(Part(AuthPart::Advertisement) + kAdvertisementValueAt);
}

uint16_t CAuthMessage::AdvertisedLifetimeLimit() const {
    return GetBe16(Part(AuthPart::Advertisement) + kAdvertisementLifetimeLimitAt);
}

bool CAuthMessage::AdvertisementLists(uint32_t value) const {
    const uint8_t* advertisement = Part(AuthPart::Advertisement);
    const uint16_t count = GetBe16(advertisement + kAdvertisementCountAt);
    // Parse has checked that the whole list lies inside the datagram, so count needs no further
    // bound; an empty list gives false.
    for (uint16_t i = 0; i < count; ++i) {
        if (GetBe32(advertisement + kAdvertisementListAt + i * kAdvertisementListEntryBytes) ==
            value)
            return true;
    }
    return false;
}
