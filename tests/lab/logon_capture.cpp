// logon_capture: reads a capture of the lab's air (pcap, bare 802.11) and prints one line per
// datagram of the SIM logon protocol (UDP port 1340) it holds, decoded from the wire layout of
// interface/logon/auth_wire.h: who sent it, its kind, and for requests and replies their
// lifetime, code and extensions with the EAP packet inside. A datagram that does not decode is
// printed as "malformed" with the reason; the exit status is 1 when any was, or the file is
// not a capture.
//   logon_capture FILE
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "interface/logon/auth_wire.h"

namespace {

using Bytes = std::span<const uint8_t>;

uint16_t be16(Bytes b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}
uint32_t le32(Bytes b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
std::string dotted(Bytes b, size_t at) {
    return std::to_string(b[at]) + "." + std::to_string(b[at + 1]) + "." +
           std::to_string(b[at + 2]) + "." + std::to_string(b[at + 3]);
}

// The EAP packet's summary, or none when it does not fit.
std::optional<std::string> eap(Bytes p, std::string& why) {
    if (p.size() < kEapHeaderBytes || be16(p, kEapLengthAt) < kEapHeaderBytes ||
        be16(p, kEapLengthAt) > p.size()) {
        why = "EAP packet does not fit its extension";
        return std::nullopt;
    }
    p = p.first(be16(p, kEapLengthAt));
    const uint8_t code = p[0];
    if (code == EAP_SUCCESS || code == EAP_FAILURE)
        return std::string(code == EAP_SUCCESS ? "eap-success" : "eap-failure");
    if ((code != EAP_REQUEST && code != EAP_RESPONSE) || p.size() <= kEapTypeAt) {
        why = "EAP packet of code " + std::to_string(code) + " without a type";
        return std::nullopt;
    }
    const std::string side = code == EAP_REQUEST ? "eap-request" : "eap-response";
    const uint8_t type = p[kEapTypeAt];
    if (type == EAP_IDENTITY)
        return side + " identity";
    if (type != EAP_SIM)
        return side + " type " + std::to_string(type);
    if (p.size() <= kEapSubtypeAt) {
        why = "SIM packet without a subtype";
        return std::nullopt;
    }
    const uint8_t subtype = p[kEapSubtypeAt];
    const bool request = code == EAP_REQUEST;
    if (subtype == EAPSIM_START) {
        if (request ? p.size() <= kStartVersionCountAt ||
                          p[kStartVersionCountAt] != (p.size() - kStartVersionsAt) % 256
                    : p.size() != kStartResponseBytes) {
            why = "SIM Start of " + std::to_string(p.size()) + " bytes";
            return std::nullopt;
        }
        return side + " sim-start";
    }
    if (subtype == EAPSIM_CHALLENGE) {
        const size_t rands = request ? (p.size() - kChallengeRandsAt) / 16 : 0;
        if (request ? p.size() < kChallengeRandsAt || (p.size() - kChallengeRandsAt) % 16
                    : p.size() != kChallengeResponseBytes) {
            why = "SIM Challenge of " + std::to_string(p.size()) + " bytes";
            return std::nullopt;
        }
        return side + " sim-challenge" + (request ? " rands " + std::to_string(rands) : "");
    }
    return side + " sim-subtype " + std::to_string(subtype);
}

// The extensions from at to the end, each summarised; none at the first that does not fit.
std::optional<std::string> extensions(Bytes m, size_t at, std::string& why) {
    std::string text;
    while (at < m.size()) {
        if (m.size() - at < kExtensionHeaderBytes) {
            why = "extension header cut off";
            return std::nullopt;
        }
        const uint16_t type = be16(m, at);
        const size_t room = m.size() - at - kExtensionHeaderBytes;
        // The EAP extension's length is its packet's; the packet runs to the end.
        size_t length = be16(m, at + kExtensionLengthAt);
        if (type == EXT_EAP && length > room)
            length = room;
        if (length > room) {
            why = "extension 0x" + std::to_string(type) + " longer than the datagram";
            return std::nullopt;
        }
        const Bytes body = m.subspan(at + kExtensionHeaderBytes, length);
        switch (type) {
            case EXT_AUTH:
                if (length != kAuthBodyBytes) {
                    why = "authentication extension of " + std::to_string(length) + " bytes";
                    return std::nullopt;
                }
                text += " auth";
                break;
            case EXT_EAP:
                if (const auto packet = eap(body, why))
                    text += " " + *packet;
                else
                    return std::nullopt;
                break;
            case EXT_NEW_SPI:
                if (length != kNewSpiBodyBytes) {
                    why = "new SPI extension of " + std::to_string(length) + " bytes";
                    return std::nullopt;
                }
                text += " new-spi";
                break;
            case EXT_FAILURE_TEXT:
                text += " failure-text \"" + std::string(body.begin(), body.end()) + "\"";
                break;
            case EXT_AGENT_ADDRESS:
                if (length < kAgentAddressBytes) {
                    why = "agent address of " + std::to_string(length) + " bytes";
                    return std::nullopt;
                }
                text += " agent-address " + dotted(body, 0);
                break;
            default:
                if (type < kFirstSkippableExtension) {
                    why = "unknown extension " + std::to_string(type);
                    return std::nullopt;
                }
        }
        at += kExtensionHeaderBytes + length;
    }
    return text;
}

std::optional<std::string> message(Bytes m, std::string& why) {
    if (m.empty()) {
        why = "empty datagram";
        return std::nullopt;
    }
    switch (m[0]) {
        case MSG_SOLICITATION:
            if (m.size() != kSolicitationBytes) {
                why = "solicitation of " + std::to_string(m.size()) + " bytes";
                return std::nullopt;
            }
            return std::string("solicitation");
        case MSG_ADVERTISEMENT: {
            if (m.size() < kAdvertisementFixedBytes) {
                why = "advertisement cut off";
                return std::nullopt;
            }
            const size_t listed = be16(m, kAdvertisementCountAt);
            const size_t end = kAdvertisementListAt + listed * kAdvertisementListEntryBytes;
            if (end > m.size()) {
                why = "advertisement's list longer than the datagram";
                return std::nullopt;
            }
            const auto rest = extensions(m, end, why);
            if (!rest)
                return std::nullopt;
            return "advertisement limit " + std::to_string(be16(m, kAdvertisementLifetimeLimitAt)) +
                   *rest;
        }
        case MSG_REQUEST:
        case MSG_REPLY: {
            if (m.size() < kHeaderBytes) {
                why = "header cut off";
                return std::nullopt;
            }
            const auto rest = extensions(m, kHeaderBytes, why);
            if (!rest)
                return std::nullopt;
            std::string text =
                m[0] == MSG_REQUEST ? "request" : "reply code " + std::to_string(m[kHeaderCodeAt]);
            return text + " lifetime " + std::to_string(be16(m, kHeaderLifetimeAt)) + " client " +
                   dotted(m, kHeaderClientAt) + " agent " + dotted(m, kHeaderAgentAt) + " time " +
                   std::to_string(le32(m, kHeaderTimeWordAt)) + *rest;
        }
        default:
            why = "unknown message type " + std::to_string(m[0]);
            return std::nullopt;
    }
}

constexpr uint8_t kSnapIpv4[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00};
constexpr uint8_t kUdp = 17;

// The UDP payload of an 802.11 data frame carrying IPv4, with its addresses; none otherwise.
struct Datagram {
    std::string from, to;
    Bytes payload;
};
std::optional<Datagram> udpOf(Bytes frame) {
    if (frame.size() < 24 || (frame[0] & 0x0C) != 0x08)
        return std::nullopt;
    const bool fourAddresses = (frame[1] & 0x03) == 0x03;
    const size_t llc = fourAddresses ? 30 : 24;
    if (frame.size() < llc + sizeof kSnapIpv4 + 20 ||
        !std::equal(std::begin(kSnapIpv4), std::end(kSnapIpv4), frame.begin() + llc))
        return std::nullopt;
    const Bytes ip = frame.subspan(llc + sizeof kSnapIpv4);
    const size_t header = (ip[0] & 0x0F) * 4u;
    if ((ip[0] >> 4) != 4 || ip[9] != kUdp || ip.size() < header + 8)
        return std::nullopt;
    const Bytes udp = ip.subspan(header);
    if (be16(udp, 0) != kAgentPort && be16(udp, 2) != kAgentPort)
        return std::nullopt;
    const size_t length = be16(udp, 4);
    if (length < 8 || length > udp.size())
        return Datagram{dotted(ip, 12), dotted(ip, 16), {}};
    return Datagram{dotted(ip, 12), dotted(ip, 16), udp.subspan(8, length - 8)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: logon_capture FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    const Bytes all(file);
    if (all.size() < 24 || le32(all, 0) != 0xA1B2C3D4 || le32(all, 20) != 105) {
        std::fprintf(stderr, "logon_capture: %s is no bare 802.11 capture\n", argv[1]);
        return 1;
    }
    int malformed = 0;
    for (size_t at = 24; at + 16 <= all.size();) {
        const size_t length = le32(all, at + 8);
        if (length > all.size() - at - 16) {
            std::printf("malformed: a record cut off at the end of the file\n");
            ++malformed;
            break;
        }
        const auto datagram = udpOf(all.subspan(at + 16, length));
        at += 16 + length;
        if (!datagram)
            continue;
        std::string why;
        if (const auto text = message(datagram->payload, why)) {
            std::printf("%s > %s %s\n", datagram->from.c_str(), datagram->to.c_str(),
                        text->c_str());
        } else {
            std::printf("%s > %s malformed: %s\n", datagram->from.c_str(), datagram->to.c_str(),
                        why.c_str());
            ++malformed;
        }
    }
    return malformed ? 1 : 0;
}
