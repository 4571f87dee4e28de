// Error-log entries, status indications and request completions, recorded for the
// host's users.
#include <cstdarg>

#include "platform/ndis/host_access.h"

using ndis::HostAccess;

extern "C" {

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

void NdisMIndicateStatus(NDIS_HANDLE MiniportAdapterHandle, NDIS_STATUS GeneralStatus, PVOID,
                         UINT) {
    HostAccess::recordStatus(HostAccess::adapter(MiniportAdapterHandle),
                             {ndis::StatusEvent::Indicate, GeneralStatus});
}

void NdisMIndicateStatusComplete(NDIS_HANDLE MiniportAdapterHandle) {
    HostAccess::recordStatus(HostAccess::adapter(MiniportAdapterHandle),
                             {ndis::StatusEvent::Complete, 0});
}

void NdisMQueryInformationComplete(NDIS_HANDLE MiniportAdapterHandle, NDIS_STATUS Status) {
    HostAccess::recordStatus(HostAccess::adapter(MiniportAdapterHandle),
                             {ndis::StatusEvent::QueryComplete, Status});
}

void NdisMSetInformationComplete(NDIS_HANDLE MiniportAdapterHandle, NDIS_STATUS Status) {
    HostAccess::recordStatus(HostAccess::adapter(MiniportAdapterHandle),
                             {ndis::StatusEvent::SetComplete, Status});
}

}  // extern "C"
