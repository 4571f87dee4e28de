// Adapter: the per-adapter context of the driver, and the driver's globals.
#pragma once

#include <cstdint>

#include "driver/stations/station_entry.h"
#include "interface/kranman/binding.h"
#include "interface/kranman/bss_description.h"
#include "interface/kranman/card_request.h"
#include "platform/ndis/eth_filter.h"
#include "platform/ndis/ndis.h"
#include "platform/ndis/packet.h"

// AdapterState values.
constexpr uint32_t STATE_IDLE = 0;
constexpr uint32_t STATE_DOZE = 1;
constexpr uint32_t STATE_WAKING = 2;
constexpr uint32_t STATE_BUSY = 3;
constexpr uint32_t STATE_WAIT_DONE = 4;
// Set by MiniportHalt; CompleteRequest does not return an adapter in this state to STATE_IDLE.
constexpr uint32_t STATE_DEAD = 5;

// ModeFlags bits.
constexpr uint32_t FLAG_TX_ENABLED = 0x0001;
// Cleared again by ReadRegistryParameters when the FirmwareImage name cannot be read.
constexpr uint32_t FLAG_DOWNLOAD = 0x0002;
constexpr uint32_t FLAG_IN_BSS = 0x0004;
constexpr uint32_t FLAG_AP = 0x0008;
constexpr uint32_t FLAG_IBSS = 0x0010;
constexpr uint32_t FLAG_ASSOCIATED = 0x0020;
constexpr uint32_t FLAG_MGMT_LOCK = 0x0040;
constexpr uint32_t FLAG_HINT_ON_RESET = 0x0080;
constexpr uint32_t FLAG_HINT_ON_BAD_REF = 0x0100;
constexpr uint32_t FLAG_TIMEOUTS = 0x0200;
constexpr uint32_t FLAG_VENDOR_GROUP = 0x0400;
constexpr uint32_t FLAG_LINK_WATCH = 0x1000;
constexpr uint32_t FLAG_LINK_WATCH_ARMED = 0x2000;
constexpr uint32_t FLAG_TX_STARTED = 0x4000;

// MediaState values (the NDIS media states).
constexpr uint32_t MEDIA_CONNECTED = 0;
// MEDIA_CONNECTED is 0, so a freshly zeroed adapter reads as connected until MiniportInitialize
// reports this state.
constexpr uint32_t MEDIA_DISCONNECTED = 1;

constexpr uint32_t kStationPoolSize = 63;
constexpr uint32_t kStationBuckets = 16;
constexpr uint32_t kRequestPoolSize = 16;
// A command waits in queue ResponseKind / 0x100, so kinds must stay below 0x600. Queue 0 holds the
// packets awaiting their status.
constexpr uint32_t kResponseQueues = 6;
constexpr uint32_t kLogRingWords = 512;
constexpr uint32_t kVendorRingBytes = 1024;
constexpr uint32_t kEventBufferBytes = 276;
constexpr uint32_t kReceiveBufferBytes = 2340;
constexpr uint32_t kScanBufferBytes = 2048;
constexpr uint32_t kScanSeenMax = 32;
constexpr uint32_t kIdentityWords = 4;

// One block per adapter, allocated and zeroed by MiniportInitialize without running a constructor:
// a default member initialiser would have no effect, and a field that must not start as zero has
// to be set there. MiniportHalt frees the block.
struct Adapter {
    Adapter* Next;
    uint32_t State;
    uint32_t ModeFlags;
    uint32_t MediaState;
    BssDescription CurrentBss;
    uint8_t PreviousSsid[39];
    uint32_t PreviousSsidLength;
    uint32_t IoBaseAddress;
    // The mapped base that NdisMRegisterIoPortRange returned for IoBaseAddress; deregistering the
    // range needs both.
    uint32_t PortBase;
    NDIS_MINIPORT_INTERRUPT Interrupt;
    uint8_t InterruptNumber;
    uint8_t BusType;
    uint8_t InterruptsDisabled;
    uint16_t InterruptMask;
    uint32_t DisableCount, EnableCount, DpcCount;
    uint8_t MacAddress[6];
    uint32_t PacketFilter;
    uint32_t DropMask;
    uint32_t MaxMulticast;
    QueueLink SendQueue;
    QueueLink CommandQueue;
    // The request the card works for; ReleaseCard clears it when the request is parked,
    // CompleteRequest when it finishes.
    CardRequest* CurrentRequest;
    // The command whose card buffer is being allocated or was refused as busy. It can be the same
    // request as CurrentRequest, so AbortAllRequests compares the two and completes it once.
    CardRequest* BufferWaitRequest;
    // Part of the adapter, not of RequestPool; AbortAllRequests drops it as current request
    // without completing it.
    CardRequest EventRecord;
    uint8_t EventBuffer[kEventBufferBytes];
    uint32_t LogReadIndex, LogWriteIndex;
    uint16_t LogRing[kLogRingWords];
    uint8_t VendorRing[kVendorRingBytes];
    uint32_t VendorRingOverflows, VendorRingRead, VendorRingFill;
    QueueLink ResponseQueues[kResponseQueues];
    // CompleteRequest lowers it by one under Lock, so a request must pass through there exactly
    // once.
    uint32_t PendingCount;
    uint32_t SendQueueCount;
    uint32_t HangFlag;
    uint32_t WaitDelay;
    // The LinkSpeed parameter times 1000; its default of 11000 gives 11,000,000.
    uint32_t LinkSpeed;
    uint8_t TxHeader[24];
    // Initialisation fills the first six bytes; the last two, the protocol type in a SNAP header,
    // start as zero.
    uint8_t TxSnapHeader[8];
    uint32_t XmitOk, RcvOk, XmitError, RcvError, RcvNoBuffer;
    uint64_t DirectedBytesXmit, MulticastBytesXmit, BroadcastBytesXmit;
    uint64_t DirectedBytesRcv, MulticastBytesRcv, BroadcastBytesRcv;
    uint32_t DirectedFramesXmit, MulticastFramesXmit, BroadcastFramesXmit;
    uint32_t DirectedFramesRcv, MulticastFramesRcv, BroadcastFramesRcv;
    uint32_t RcvCrcError, TransmitQueueLength;
    uint32_t EthernetStatistics[10];
    uint32_t InterfaceVersion;
    uint8_t* FirmwareImage;
    uint32_t FirmwareLength;
    void* KranmanContext;
    // CompleteRequest hands it each finished request that carries neither the NDIS nor the pool
    // flag; null when there is nobody to tell.
    KranmanCompleteCallback KranmanComplete;
    KranmanGoneCallback KranmanGone;
    KranmanEventCallback KranmanEvent;
    KranmanResetCallback KranmanReset;
    uint8_t ReceiveBuffer[kReceiveBufferBytes];
    NDIS_SPIN_LOCK Lock;
    StationEntry StationPool[kStationPoolSize];
    StationEntry* StationFreeList;
    StationEntry* StationBuckets[kStationBuckets];
    StationEntry* ApStation;
    uint32_t AgingBucket;
    uint8_t ScanActive;
    uint8_t ScanListValid;
    uint32_t ScanEntryCount;
    uint8_t* ScanWritePointer;
    uint32_t ScanFreeBytes;
    uint8_t ScanBuffer[kScanBufferBytes];
    uint8_t ScanSeenBssids[kScanSeenMax][6];
    uint32_t ScanSeenCount;
    uint32_t UnmatchedResponses;
    uint32_t LastRxInfo;
    uint16_t CardIdentity[kIdentityWords];
    uint16_t DefaultTxWord;
    uint32_t TxPerRate[4];
    uint32_t TxFailures;
    uint16_t LastEvent5Word, LastEvent2Word;
    uint8_t LastEvent5Address[6], LastEvent2Address[6];
    uint32_t RequestsAccepted;
    uint32_t HangTicks;
    NDIS_HANDLE MiniportHandle;
    uint32_t EarlySendRefusals;
    uint32_t NextSequence;
    CardRequest* RequestFreeList;
    CardRequest RequestPool[kRequestPoolSize];
    uint16_t BssidGenerator[3];
    uint32_t StationsNotEntered;  // stations a full table had no entry for
};

// The driver's globals.
extern NDIS_HANDLE WrapperHandle;
// Newest adapter first. MiniportHalt unlinks its adapter and terminates the wrapper once the list
// is empty.
extern Adapter* AdapterList;

// Adapter lock helpers.
inline void LockAdapter(Adapter* a) {
    // An NDIS spin lock is not recursive, and CompleteRequest takes this one itself, so it must
    // not be held across a completion. AgeQueue therefore moves expired requests to a local queue
    // and completes them after unlocking.
    NdisAcquireSpinLock(&a->Lock);
}
inline void UnlockAdapter(Adapter* a) {
    NdisReleaseSpinLock(&a->Lock);
}
