// Management requests to the emulated card as a host builds them, the answers and information
// events it reads back, and a card running on a medium.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "emulator/card/card.h"
#include "emulator/card/station_firmware.h"
#include "emulator/radio/medium.h"
#include "interface/wire_bytes.h"
#include "tests/emulator/card_host.h"

namespace emulator::test {

struct ManagementAnswer {
    uint16_t result = 0;
    std::vector<uint8_t> reply;

    bool operator==(const ManagementAnswer&) const = default;
};

inline void put16(std::vector<uint8_t>& bytes, uint16_t value) {
    wire::WriteLeAt(bytes, bytes.size(), value);
}

inline uint16_t get16(std::span<const uint8_t> bytes, size_t at) {
    return wire::ReadLeAt<uint16_t>(bytes, at);
}

inline std::vector<uint8_t> concat(std::initializer_list<std::span<const uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

inline std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Sends subcommand with its fields and reads every kind-4 answer the card then holds.
inline std::vector<ManagementAnswer> manage(Card& card, uint16_t subcommand,
                                            std::span<const uint8_t> fields) {
    static uint32_t tag = 0x100;
    const std::vector<uint8_t> bytes = header(++tag, subcommand, {fields.begin(), fields.end()});
    const Answer accepted =
        sendData(card, static_cast<uint16_t>(kCmdManagement + bytes.size()), bytes);
    EXPECT_EQ(accepted.status & (kEvDone | kEvError), kEvDone);
    std::vector<ManagementAnswer> answers;
    while (card.waitingResponses(ResponseKind::Management) != 0) {
        const ResponseRead read = readResponse(card, ResponseKind::Management);
        std::vector<uint8_t> reply;
        for (size_t i = 6; i < read.length; ++i)
            reply.push_back(static_cast<uint8_t>(read.words[i / 2] >> (i % 2 * 8)));
        EXPECT_EQ(read.words[0] | read.words[1] << 16, static_cast<int>(tag));
        answers.push_back({read.words[2], reply});
    }
    return answers;
}

// The single answer's result word.
inline uint16_t resultOf(Card& card, uint16_t subcommand, std::span<const uint8_t> fields) {
    const std::vector<ManagementAnswer> answers = manage(card, subcommand, fields);
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? 0xFFFF : answers.front().result;
}

// The fields of a scan over channels for ssid (empty: any), the other fields zero.
inline std::vector<uint8_t> scanFields(std::vector<uint8_t> channels,
                                       const std::string& ssid = "") {
    std::vector<uint8_t> fields(18, 0);
    put16(fields, static_cast<uint16_t>(channels.size()));
    fields.insert(fields.end(), channels.begin(), channels.end());
    if (channels.size() % 2)
        fields.push_back(0);
    fields.insert(fields.end(), ssid.begin(), ssid.end());
    return fields;
}

// The entries of scan answers, split at their lengths.
inline std::vector<std::vector<uint8_t>> entriesOf(std::span<const ManagementAnswer> answers) {
    std::vector<std::vector<uint8_t>> entries;
    for (const ManagementAnswer& answer : answers) {
        size_t at = 2;
        while (at + 10 <= answer.reply.size()) {
            const size_t size = (10 + get16(answer.reply, at + 8) + 1) / 2 * 2;
            entries.emplace_back(answer.reply.begin() + at, answer.reply.begin() + at + size);
            at += size;
        }
    }
    return entries;
}

inline MacAddress bssidOf(std::span<const uint8_t> entry) {
    MacAddress bssid;
    std::copy_n(entry.begin(), bssid.size(), bssid.begin());
    return bssid;
}

// The join fields for a scan entry: a word, the join parameter, the entry.
inline std::vector<uint8_t> joinFields(std::span<const uint8_t> entry) {
    std::vector<uint8_t> fields = {0, 0, 0, 0};
    fields.insert(fields.end(), entry.begin(), entry.end());
    return fields;
}

// The start fields: the join parameter, the BSSID, an unused word, the body length, the body;
// of an IBSS, or with capability 1 of an infrastructure BSS.
inline std::vector<uint8_t> startFields(const MacAddress& bssid, const std::string& ssid,
                                        uint8_t channel, uint16_t atimWindow,
                                        uint16_t capability = 0x0002) {
    std::vector<uint8_t> body(8, 0);
    put16(body, 100);
    put16(body, capability);
    body.insert(body.end(), {0, static_cast<uint8_t>(ssid.size())});
    body.insert(body.end(), ssid.begin(), ssid.end());
    body.insert(body.end(), {1, 2, 0x82, 0x84, 3, 1, channel});
    if (capability & 0x0002) {
        body.insert(body.end(), {6, 2});
        put16(body, atimWindow);
    } else {
        body.insert(body.end(), {4, 6, 0, 0, 0, 0, 0, 0});
    }
    std::vector<uint8_t> fields = {0, 0};
    fields.insert(fields.end(), bssid.begin(), bssid.end());
    put16(fields, 0);
    put16(fields, static_cast<uint16_t>(body.size()));
    fields.insert(fields.end(), body.begin(), body.end());
    return fields;
}

// A station request: the address, then the words.
inline std::vector<uint8_t> addressFields(const MacAddress& address,
                                          std::initializer_list<uint16_t> words = {}) {
    std::vector<uint8_t> fields(address.begin(), address.end());
    for (const uint16_t word : words)
        put16(fields, word);
    return fields;
}

struct InfoEvent {
    uint16_t type = 0;
    std::vector<uint8_t> fields;  // from event offset 6

    bool operator==(const InfoEvent&) const = default;
};

// Every information event waiting, oldest first.
inline std::vector<InfoEvent> readInfoEvents(Card& card) {
    std::vector<InfoEvent> events;
    while (card.waitingInfoEvents() != 0) {
        const ResponseRead read = readRecord(card, kCmdReadInfo);
        InfoEvent event{read.words[2], {}};
        for (size_t i = 6; i < read.length; ++i)
            event.fields.push_back(static_cast<uint8_t>(read.words[i / 2] >> (i % 2 * 8)));
        events.push_back(event);
    }
    return events;
}

// An event's fields: two unused bytes, the address at offset 8, then the rest.
inline std::vector<uint8_t> eventFields(const MacAddress& address,
                                        std::initializer_list<uint16_t> words = {}) {
    std::vector<uint8_t> fields = {0, 0};
    fields.insert(fields.end(), address.begin(), address.end());
    for (const uint16_t word : words)
        put16(fields, word);
    return fields;
}

// A card whose firmware runs, awake, with the given station address, on a channel of medium.
inline void startOnMedium(Card& card, Medium& medium, uint8_t channel, const MacAddress& address) {
    ASSERT_TRUE(card.attachMedium(medium, channel));
    release(card);
    const std::vector<uint8_t> bytes = header(1, 0x404, {address.begin(), address.end()});
    sendData(card, static_cast<uint16_t>(kCmdSetLong + bytes.size()), bytes);
    readResponse(card, ResponseKind::LongSet);
    ASSERT_EQ(card.stationAddress(), address);
}

}  // namespace emulator::test
