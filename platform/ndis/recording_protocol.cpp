/*
 * Appends what each callback delivers to in-memory lists and sends or transfers nothing itself.
 * Header and look-ahead are copied because their spans are valid only during the call.
 */
#include "platform/ndis/recording_protocol.h"

namespace ndis {

void RecordingProtocol::onReceive(MiniportAdapter&, std::span<const uint8_t> header,
                                  std::span<const uint8_t> lookAhead, UINT packetSize,
                                  const ReceiveIndication&) {
    frames_.push_back(
        {{header.begin(), header.end()}, {lookAhead.begin(), lookAhead.end()}, packetSize});
}

void RecordingProtocol::onReceiveComplete(MiniportAdapter&) {
    ++receiveCompletes_;
}

void RecordingProtocol::onSendComplete(MiniportAdapter&, PNDIS_PACKET packet, NDIS_STATUS status) {
    // Stores the pointer alone, so the packet's contents at completion are not preserved.
    sendCompletions_.push_back({packet, status});
}

void RecordingProtocol::onStatus(MiniportAdapter&, NDIS_STATUS status) {
    statusEvents_.push_back({StatusEvent::Indicate, status});
}

void RecordingProtocol::onStatusComplete(MiniportAdapter&) {
    statusEvents_.push_back({StatusEvent::Complete, 0});
}

}  // namespace ndis
