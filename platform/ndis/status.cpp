// Error-log entries, status indications and request completions, recorded for the
// host's users; status indications also reach the bound protocol.
#include <cstdarg>

#include "platform/ndis/host_access.h"

using ndis::HostAccess;

extern "C" {

// The caller must pass at least NumberOfErrorValues variadic arguments, each readable as a ULONG,
// because the count is the only guide to how many are read. A count of zero records an entry with
// no values.
void NdisWriteErrorLogEntry(NDIS_HANDLE NdisAdapterHandle, NDIS_ERROR_CODE ErrorCode,
                            ULONG NumberOfErrorValues, ...) {
    ndis::ErrorLogEntry entry{NdisAdapterHandle, ErrorCode, {}};
    va_list values;
    va_start(values, NumberOfErrorValues);
    for (ULONG i = 0; i < NumberOfErrorValues; ++i)
        entry.values.push_back(va_arg(values, ULONG));
    va_end(values);
    HostAccess::recordError(std::move(entry));
}

// The event is recorded before the protocol hears of it, so it precedes anything the callback
// causes to be recorded, and it is kept even with no protocol bound. The status buffer and its
// size are ignored.
void NdisMIndicateStatus(NDIS_HANDLE MiniportAdapterHandle, NDIS_STATUS GeneralStatus, PVOID,
                         UINT) {
    auto& adapter = HostAccess::adapter(MiniportAdapterHandle);
    HostAccess::recordStatus(adapter, {ndis::StatusEvent::Indicate, GeneralStatus});
    if (ndis::Protocol* protocol = adapter.protocol())
        protocol->onStatus(adapter, GeneralStatus);
}

void NdisMIndicateStatusComplete(NDIS_HANDLE MiniportAdapterHandle) {
    auto& adapter = HostAccess::adapter(MiniportAdapterHandle);
    // A completion carries no status of its own, so 0 fills the field.
    HostAccess::recordStatus(adapter, {ndis::StatusEvent::Complete, 0});
    if (ndis::Protocol* protocol = adapter.protocol())
        protocol->onStatusComplete(adapter);
}

// Recorded only, not passed to the protocol: Host::query returns the handler's own answer and does
// not wait for this call.
void NdisMQueryInformationComplete(NDIS_HANDLE MiniportAdapterHandle, NDIS_STATUS Status) {
    HostAccess::recordStatus(HostAccess::adapter(MiniportAdapterHandle),
                             {ndis::StatusEvent::QueryComplete, Status});
}

void NdisMSetInformationComplete(NDIS_HANDLE MiniportAdapterHandle, NDIS_STATUS Status) {
    HostAccess::recordStatus(HostAccess::adapter(MiniportAdapterHandle),
                             {ndis::StatusEvent::SetComplete, Status});
}

}  // extern "C"
