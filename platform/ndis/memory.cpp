// Memory blocks, counted so that users can see what a miniport allocates.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ndis/host_access.h"

namespace ndis {

namespace {
// Fresh blocks are filled with this pattern: a miniport must clear what it relies on.
constexpr int kFreshFill = 0xA5;
}  // namespace

// Hands out a recorded block, or null on failure. failAllocationAfter counts down successes: at 2,
// two calls pass, the third returns null and resets it to -1, which turns the fault off.
void* HostAccess::allocate(UINT length) {
    Host& h = host();
    if (h.faults_.failAllocationAfter == 0) {
        h.faults_.failAllocationAfter = -1;
        return nullptr;
    }
    if (h.faults_.failAllocationAfter > 0)
        --h.faults_.failAllocationAfter;
    // malloc(0) may return null, which would look like a failed allocation, so an empty request
    // still gets one byte; the books record length 0.
    void* block = std::malloc(length ? length : 1);
    if (!block)
        return nullptr;
    std::memset(block, kFreshFill, length);
    h.blocks_.emplace_back(block, length);
    ++h.allocations_;
    h.bytesInUse_ += length;
    return block;
}

// Searches the record list for the exact start address, so a pointer into the middle of a block, a
// second free and null all abort.
void HostAccess::release(void* block, UINT length) {
    Host& h = host();
    for (auto it = h.blocks_.begin(); it != h.blocks_.end(); ++it) {
        if (it->first != block)
            continue;
        // The miniport has to repeat the length it allocated with; a mismatch stops the program
        // before the byte count is changed.
        if (it->second != length) {
            std::fprintf(stderr, "ndis: block of %u bytes freed as %u bytes\n", it->second, length);
            std::abort();
        }
        h.bytesInUse_ -= length;
        h.blocks_.erase(it);
        std::free(block);
        return;
    }
    std::fprintf(stderr, "ndis: free of a block that was not allocated\n");
    std::abort();
}

}  // namespace ndis

using ndis::HostAccess;

extern "C" {

NDIS_STATUS NdisAllocateMemory(PVOID* VirtualAddress, UINT Length, UINT, NDIS_PHYSICAL_ADDRESS) {
    *VirtualAddress = HostAccess::allocate(Length);
    // Injected faults and real exhaustion both come back as NDIS_STATUS_FAILURE, not
    // NDIS_STATUS_RESOURCES. The flags and address limit are ignored.
    return *VirtualAddress ? NDIS_STATUS_SUCCESS : NDIS_STATUS_FAILURE;
}

void NdisFreeMemory(PVOID VirtualAddress, UINT Length, UINT) {
    HostAccess::release(VirtualAddress, Length);
}

}  // extern "C"
