// Parsing a received datagram. Every length is checked against what is left of the datagram
// before a byte behind it is read, so that every part found can be read whole.
#include "simlogon/auth/auth_message.h"
#include "interface/logon/auth_wire.h"
#include "simlogon/auth/byte_order.h"
#include "simlogon/auth/sim_keys.h"
#include "simlogon/auth/sim_versions.h"

namespace {

// A challenge carries one to kMostTriplets whole RANDs, which the engine has room for.
bool RandAreaFits(uint16_t eapLength) {
    // Without this test the subtraction below would turn negative and become a huge size_t.
    if (eapLength < kChallengeRandsAt)
        return false;
    const size_t randBytes = eapLength - kChallengeRandsAt;
    // An empty area, a part of a RAND at the end, or more than kMostTriplets RANDs is refused. The
    // upper bound matches the engine's rands array.
    return randBytes > 0 && randBytes % kRandBytes == 0 && randBytes <= kMostTriplets * kRandBytes;
}

}  // namespace

AuthParseResult CAuthMessage::Parse() {
    // Parts of an earlier parse must not survive, since Has would report them and the duplicate
    // checks would fail on them.
    parts_.fill(-1);
    if (size_ == 0)
        return PARSE_TRUNCATED;
    // Only the two kinds an agent sends are taken; any other first byte ends the parse before a
    // part is marked.
    switch (bytes_[0]) {
        case MSG_ADVERTISEMENT: {
            if (size_ < kAdvertisementFixedBytes)
                return PARSE_TRUNCATED;
            const uint32_t listBytes =
                GetBe16(bytes_ + kAdvertisementCountAt) * uint32_t{kAdvertisementListEntryBytes};
            // The fixed part is known to be present, so the subtraction cannot wrap. A list that
            // ends exactly at the datagram's end is accepted and leaves no extensions.
            if (listBytes > size_ - kAdvertisementFixedBytes)
                return PARSE_MISPLACED_EXTENSION;
            MarkAt(AuthPart::Advertisement, 0);
            cursor_ = kAdvertisementFixedBytes + listBytes;
            break;
        }
        case MSG_REPLY:
            if (size_ < kHeaderBytes)
                return PARSE_TRUNCATED;
            MarkAt(AuthPart::ReplyHeader, 0);
            cursor_ = kHeaderBytes;
            break;
        default:
            return PARSE_UNKNOWN_TYPE;
    }
    // Each successful round moves the cursor past at least an extension header and never beyond
    // size_, so the loop ends. When a round fails, the parts found before it stay marked.
    while (cursor_ < size_) {
        const AuthParseResult result = ParseExtension();
        if (result != PARSE_OK)
            return result;
    }
    return PARSE_OK;
}

AuthParseResult CAuthMessage::ParseExtension() {
    if (size_ - cursor_ < kExtensionHeaderBytes)
        return PARSE_TRUNCATED;
    const uint32_t at = cursor_;
    const uint16_t type = GetBe16(bytes_ + at);
    const uint32_t length = GetBe16(bytes_ + at + kExtensionLengthAt);
    const uint32_t body = at + kExtensionHeaderBytes;
    // An extension's length counts only its body, so it is compared with what follows the header.
    // An EAP packet's length, in ParseEap, counts from the packet's own first byte.
    const uint32_t left = size_ - body;
    switch (type) {
        case EXT_AUTH:
            if (Has(AuthPart::Auth))
                return PARSE_MISPLACED_EXTENSION;
            // It must hold the SPI and the authenticator that are read from it.
            if (length < kAuthBodyBytes || length > left)
                return PARSE_TRUNCATED;
            // The authentication extension must end the datagram, so that AuthCovered takes in
            // everything before the authenticator and nothing unauthenticated can follow. A body
            // one byte short of the end is misplaced; one byte past it is truncated.
            if (length != left)
                return PARSE_MISPLACED_EXTENSION;
            MarkAt(AuthPart::Auth, at);
            cursor_ = body + length;
            return PARSE_OK;
        case EXT_EAP:
            if (Has(AuthPart::EapExtension))
                return PARSE_MISPLACED_EXTENSION;
            MarkAt(AuthPart::EapExtension, at);
            // The cursor goes to the EAP packet, and ParseEap moves it on by the packet's size;
            // this extension's own length field plays no part.
            cursor_ = body;
            return ParseEap();
        case EXT_FAILURE_TEXT:
            // Order matters: the text is accepted only after an EAP failure has been parsed, so
            // the same two extensions the other way round are refused.
            if (Has(AuthPart::FailureText) || !Has(AuthPart::EapFailure))
                return PARSE_MISPLACED_EXTENSION;
            if (length > left)
                return PARSE_TRUNCATED;
            MarkAt(AuthPart::FailureText, at);
            cursor_ = body + length;
            return PARSE_OK;
        case EXT_AGENT_ADDRESS:
            if (Has(AuthPart::AgentAddress))
                return PARSE_MISPLACED_EXTENSION;
            // It must hold the address that is read from it.
            if (length < kAgentAddressBytes || length > left)
                return PARSE_TRUNCATED;
            MarkAt(AuthPart::AgentAddress, at);
            cursor_ = body + length;
            return PARSE_OK;
        default:
            // Unknown types from kFirstSkippableExtension up are stepped over, while lower ones
            // reject the whole datagram. A skipped extension with an empty body moves the cursor
            // by its header alone.
            if (type < kFirstSkippableExtension)
                return PARSE_UNKNOWN_EXTENSION;
            if (length > left)
                return PARSE_TRUNCATED;
            cursor_ = body + length;
            return PARSE_OK;
    }
}

AuthParseResult CAuthMessage::ParseEap() {
    const uint32_t at = cursor_;
    const uint32_t left = size_ - at;
    if (left < kEapHeaderBytes)
        return PARSE_TRUNCATED;
    const uint8_t* eap = bytes_ + at;
    const uint16_t length = GetBe16(eap + kEapLengthAt);
    // The packet's length must cover what was read of it and lie inside the datagram.
    const auto packetHolds = [&](uint32_t read) { return length >= read && length <= left; };

    switch (eap[0]) {
        case EAP_SUCCESS:
            MarkAt(AuthPart::EapSuccess, at);
            // Success and failure are taken as a bare header: the cursor moves by kEapHeaderBytes
            // whatever the packet's length field says.
            cursor_ = at + kEapHeaderBytes;
            return PARSE_OK;
        case EAP_FAILURE:
            MarkAt(AuthPart::EapFailure, at);
            cursor_ = at + kEapHeaderBytes;
            return PARSE_OK;
        case EAP_REQUEST:
            break;
        default:
            return PARSE_UNKNOWN_EAP_CODE;
    }

    if (left < kEapTypeAt + 1)
        return PARSE_TRUNCATED;
    // Marked before the type is looked at, so that EapIdentifier can still be read when the type,
    // subtype or version is refused and an answer has to be built.
    MarkAt(AuthPart::EapRequest, at);
    switch (eap[kEapTypeAt]) {
        case EAP_NOTIFICATION:
            if (!packetHolds(kEapTypeAt + 1))
                return PARSE_TRUNCATED;
            MarkAt(AuthPart::NotificationRequest, at);
            break;
        case EAP_SIM:
            // Two limits are at work: left guards the read of the subtype byte itself, and
            // packetHolds then tests the length the packet claims.
            if (left < kEapSubtypeAt + 1)
                return PARSE_TRUNCATED;
            switch (eap[kEapSubtypeAt]) {
                case EAPSIM_START:
                    if (!packetHolds(kStartVersionCountAt + 1))
                        return PARSE_TRUNCATED;
                    // StartVersions later uses this byte as its size, so it has to agree with the
                    // packet's length.
                    if (eap[kStartVersionCountAt] !=
                        static_cast<uint8_t>(length - kStartVersionsAt))
                        return PARSE_TRUNCATED;
                    MarkAt(AuthPart::SimStartRequest, at);
                    break;
                case EAPSIM_CHALLENGE:
                    if (!packetHolds(kChallengeVersionAt + 1))
                        return PARSE_TRUNCATED;
                    // The version is tested before the RAND area, so a challenge of an unsupported
                    // version gets its own result even if its length would not suit this layout.
                    if (!SimVersionSupported(eap[kChallengeVersionAt]))
                        return PARSE_UNSUPPORTED_VERSION;
                    if (!RandAreaFits(length))
                        return PARSE_TRUNCATED;
                    MarkAt(AuthPart::SimChallengeRequest, at);
                    break;
                default:
                    // The packet's length has not been compared with the datagram on this path,
                    // nor for an unknown type below, so EapLength is not to be relied on after
                    // either result.
                    return PARSE_UNKNOWN_SIM_SUBTYPE;
            }
            break;
        default:
            return PARSE_UNKNOWN_EAP_TYPE;
    }
    // Every path to here has passed packetHolds, so the cursor stays within the datagram. Bytes of
    // the packet that were not read, such as a notification's text, are stepped over.
    cursor_ = at + length;
    return PARSE_OK;
}
