/*
 * Parses and builds the maker's station announcements. The two directions are not mirror images:
 * parsing expects a whole 802.11 frame, building yields an 802.3 frame, and only the body from the
 * LLC/SNAP header on has the same layout in both.
 */
#include "outside/devlink/station_announcement.h"

#include <algorithm>

namespace devlink {

namespace {

constexpr size_t kHeaderBytes = 24;
constexpr size_t kSenderAt = 10;
constexpr std::array<uint8_t, 8> kMakerSnap = {0xAA, 0xAA, 0x03, 0x00, 0x5B, 0xD2, 0x00, 0x01};
constexpr std::array<uint8_t, 6> kMakerGroup = {0x01, 0x5B, 0xD2, 0x00, 0x00, 0x00};

}  // namespace

std::optional<StationAnnouncement> AnnouncementOf(std::span<const uint8_t> frame) {
    // At least 24 + 8 + 1 = 33 bytes are needed to reach the name length; the subspans and rest[0]
    // below rely on this check.
    if (frame.size() < kHeaderBytes + kMakerSnap.size() + 1)
        return std::nullopt;
    const auto body = frame.subspan(kHeaderBytes);
    if (!std::equal(kMakerSnap.begin(), kMakerSnap.end(), body.begin()))
        return std::nullopt;
    const auto rest = body.subspan(kMakerSnap.size());
    const size_t nameLength = rest[0];
    // The length byte, the name and four address bytes must all be present: a 5-byte name needs 10
    // bytes in rest. Bytes beyond them are ignored.
    if (nameLength > kAnnouncedNameMost || rest.size() < 1 + nameLength + 4)
        return std::nullopt;
    StationAnnouncement a;
    std::copy_n(frame.begin() + kSenderAt, a.station.size(), a.station.begin());
    // All announced bytes are taken first; if none is zero, find returns npos and min keeps the
    // full length.
    a.name.assign(rest.begin() + 1, rest.begin() + 1 + nameLength);
    // A name ends at its first zero byte.
    a.name.resize(std::min(a.name.size(), a.name.find('\0')));
    std::copy_n(rest.begin() + 1 + nameLength, a.ipAddress.size(), a.ipAddress.begin());
    return a;
}

std::vector<uint8_t> AnnouncementFrame(const StationAnnouncement& announcement) {
    // The cut keeps the length byte within what AnnouncementOf accepts.
    const std::string name = announcement.name.substr(0, kAnnouncedNameMost);
    std::vector<uint8_t> body(kMakerSnap.begin(), kMakerSnap.end());
    body.push_back(static_cast<uint8_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    body.insert(body.end(), announcement.ipAddress.begin(), announcement.ipAddress.end());
    std::vector<uint8_t> frame(kMakerGroup.begin(), kMakerGroup.end());
    frame.insert(frame.end(), announcement.station.begin(), announcement.station.end());
    // The length counts the body alone, high byte first: a 5-byte name gives 8 + 1 + 5 + 4 = 18,
    // written as 00 12.
    frame.push_back(static_cast<uint8_t>(body.size() >> 8));
    frame.push_back(static_cast<uint8_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

}  // namespace devlink
