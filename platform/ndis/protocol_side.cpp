// The protocol side: the binding of a protocol to an adapter, its sends and their
// completions.
#include "platform/ndis/host_access.h"

namespace ndis {

void Host::bind(MiniportAdapter& adapter, Protocol& protocol) {
    adapter.filter_.protocol = &protocol;
}

// The packet is the miniport's from the call on, until the miniport completes it (which
// may happen before the handler has answered pending) or answers anything but pending.
Host::Information Host::query(MiniportAdapter& adapter, ULONG oid, void* buffer, ULONG length) {
    // This is what the caller gets when the adapter is not running or the miniport has no such
    // handler; otherwise the handler's answer and byte counts replace it.
    Information info{NDIS_STATUS_FAILURE, 0, 0};
    W_QUERY_INFORMATION_HANDLER handler = characteristics_.QueryInformationHandler;
    if (!adapter.running_ || !handler)
        return info;
    NDIS_HANDLE context = adapter.context_;
    info.status = HostAccess::serialised(
        [&] { return handler(context, oid, buffer, length, &info.bytesDone, &info.bytesNeeded); });
    return info;
}

Host::Information Host::set(MiniportAdapter& adapter, ULONG oid, const void* buffer, ULONG length) {
    Information info{NDIS_STATUS_FAILURE, 0, 0};
    W_SET_INFORMATION_HANDLER handler = characteristics_.SetInformationHandler;
    if (!adapter.running_ || !handler)
        return info;
    NDIS_HANDLE context = adapter.context_;
    info.status = HostAccess::serialised([&] {
        // The handler type takes a mutable buffer for sets too, hence the cast.
        return handler(context, oid, const_cast<void*>(buffer), length, &info.bytesDone,
                       &info.bytesNeeded);
    });
    return info;
}

// Returns the handler's own answer. Only a pending answer leads to a later onSendComplete; with
// any other answer the packet is the caller's again on return.
NDIS_STATUS Host::send(MiniportAdapter& adapter, PNDIS_PACKET packet) {
    W_SEND_HANDLER handler = characteristics_.SendHandler;
    // A bound protocol is required because completeSend calls it without a null check.
    if (!adapter.running_ || !handler || !adapter.filter_.protocol)
        return NDIS_STATUS_FAILURE;
    NDIS_HANDLE holder = adapter.handle();
    NDIS_HANDLE context = adapter.context_;
    // Both marks must be in place before the handler runs: it may complete the packet from inside
    // the call, and completeSend accepts only a packet whose Holder is this adapter.
    packet->Private.Holder = holder;
    adapter.held_.push_back(packet);
    NDIS_STATUS status = HostAccess::serialised([&] { return handler(context, packet, 0); });
    // A pended packet may be completed, and gone, by now.
    if (status == NDIS_STATUS_PENDING)
        return status;
    std::erase(adapter.held_, packet);
    // Holder unchanged means no completion came during the handler. If it was cleared, the
    // protocol has already been told about this packet, so the second answer is recorded as a
    // violation.
    if (packet->Private.Holder == holder)
        packet->Private.Holder = nullptr;
    else
        adapter.sendViolations_.push_back({SendViolation::AnsweredAfterCompleting, packet, status});
    return status;
}

void HostAccess::completeSend(MiniportAdapter& a, PNDIS_PACKET packet, NDIS_STATUS status) {
    if (!packet || packet->Private.Holder != a.handle()) {
        a.sendViolations_.push_back({SendViolation::CompletedUnheld, packet, status});
        return;
    }
    // Ownership is dropped before the callback, so the protocol can send the same packet again
    // from inside onSendComplete without the new mark or held_ entry being wiped afterwards.
    packet->Private.Holder = nullptr;
    std::erase(a.held_, packet);
    a.filter_.protocol->onSendComplete(a, packet, status);
}

void HostAccess::returnHeldPackets(MiniportAdapter& a) {
    std::vector<PNDIS_PACKET> held;
    // The list is taken away first because completeSend erases from held_ and the protocol may
    // send from its callback, either of which would disturb a loop over held_ itself.
    held.swap(a.held_);
    for (PNDIS_PACKET packet : held) {
        // An earlier callback in this loop may have changed who holds a later packet.
        if (packet->Private.Holder != a.handle())
            continue;
        a.returnedAtReset_ += 1;
        completeSend(a, packet, NDIS_STATUS_REQUEST_ABORTED);
    }
}

}  // namespace ndis

extern "C" {

void NdisMSendComplete(NDIS_HANDLE MiniportAdapterHandle, PNDIS_PACKET Packet, NDIS_STATUS Status) {
    ndis::HostAccess::completeSend(ndis::HostAccess::adapter(MiniportAdapterHandle), Packet,
                                   Status);
}

}  // extern "C"
