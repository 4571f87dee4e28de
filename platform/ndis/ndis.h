// The NDIS 3.0 miniport interface and the HAL port routines, as the driver calls them.
//
// This is the host's own rendering of the interface: the names and values a miniport
// expects, with representations chosen for this host (see docs/ARCHITECTURE.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Keeps the routines exported even when the host is built with hidden visibility, so that a
// separately loaded miniport can bind to them.
#define NDISAPI __attribute__((visibility("default")))

using UCHAR = uint8_t;
using USHORT = uint16_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using BOOLEAN = uint8_t;
using WCHAR = char16_t;
using PVOID = void*;
using PUCHAR = UCHAR*;
using PUSHORT = USHORT*;
using PULONG = ULONG*;
using PUINT = UINT*;
using PBOOLEAN = BOOLEAN*;
using PWSTR = WCHAR*;

#ifndef TRUE
// BOOLEAN is a whole byte, so any nonzero value can arrive as true; test against zero rather than
// comparing with TRUE.
#define TRUE 1
#define FALSE 0
#endif

using NDIS_STATUS = ULONG;
using PNDIS_STATUS = NDIS_STATUS*;
using NDIS_HANDLE = PVOID;
using PNDIS_HANDLE = NDIS_HANDLE*;
using NDIS_ERROR_CODE = ULONG;
using NDIS_PHYSICAL_ADDRESS = int64_t;

// Joins two halves into one 64-bit address. Passing high through uint32_t stops its sign from
// spreading, and widening before the shift keeps the upper bits: low 0x1000 with high 1 gives
// 0x100001000.
constexpr NDIS_PHYSICAL_ADDRESS NDIS_PHYSICAL_ADDRESS_CONST(ULONG low, int32_t high) {
    return static_cast<NDIS_PHYSICAL_ADDRESS>(
        (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
}
// Sets all 64 bits, which reads as -1 in this signed type. An ordered comparison would therefore
// place it below every ordinary address instead of above.
constexpr NDIS_PHYSICAL_ADDRESS HighestAcceptableMax = NDIS_PHYSICAL_ADDRESS_CONST(~0u, -1);

// Status values.
constexpr NDIS_STATUS NDIS_STATUS_SUCCESS = 0x00000000;
// The top two bits of a status give its severity: 0 success, 1 informational, 2 warning, 3 error.
// This one has severity 0 yet differs from NDIS_STATUS_SUCCESS, so code that tests for success
// alone would mistake an unfinished operation for a failed one.
constexpr NDIS_STATUS NDIS_STATUS_PENDING = 0x00000103;
constexpr NDIS_STATUS NDIS_STATUS_NOT_ACCEPTED = 0x00010003;
// Severity 2, a warning: a test for severity 3 does not catch it, though a comparison with
// NDIS_STATUS_SUCCESS does.
constexpr NDIS_STATUS NDIS_STATUS_HARD_ERRORS = 0x80010004;
// Severity 1: this and the next value report a change of link state through NdisMIndicateStatus
// rather than the outcome of a call.
constexpr NDIS_STATUS NDIS_STATUS_MEDIA_CONNECT = 0x4001000B;
constexpr NDIS_STATUS NDIS_STATUS_MEDIA_DISCONNECT = 0x4001000C;
// NDIS_STATUS is unsigned, so a test for less than zero can't detect failure as it does with the
// signed NTSTATUS. The bits are those of STATUS_UNSUCCESSFUL in kernel.h.
constexpr NDIS_STATUS NDIS_STATUS_FAILURE = 0xC0000001;
constexpr NDIS_STATUS NDIS_STATUS_RESOURCES = 0xC000009A;
constexpr NDIS_STATUS NDIS_STATUS_NOT_SUPPORTED = 0xC00000BB;
constexpr NDIS_STATUS NDIS_STATUS_BAD_VERSION = 0xC0010004;
constexpr NDIS_STATUS NDIS_STATUS_BAD_CHARACTERISTICS = 0xC0010005;
constexpr NDIS_STATUS NDIS_STATUS_REQUEST_ABORTED = 0xC001000C;
// A query or set handler returns this for a buffer of the wrong size and puts the required size in
// BytesNeeded, so the caller can retry.
constexpr NDIS_STATUS NDIS_STATUS_INVALID_LENGTH = 0xC0010014;
constexpr NDIS_STATUS NDIS_STATUS_INVALID_DATA = 0xC0010015;
constexpr NDIS_STATUS NDIS_STATUS_INVALID_OID = 0xC0010017;
constexpr NDIS_STATUS NDIS_STATUS_UNSUPPORTED_MEDIA = 0xC0010019;
constexpr NDIS_STATUS NDIS_STATUS_FILE_NOT_FOUND = 0xC001001B;
constexpr NDIS_STATUS NDIS_STATUS_ERROR_READING_FILE = 0xC001001C;
constexpr NDIS_STATUS NDIS_STATUS_RESOURCE_CONFLICT = 0xC001001E;

// Object identifiers of the information requests.
using NDIS_OID = ULONG;
// General objects.
constexpr NDIS_OID OID_GEN_SUPPORTED_LIST = 0x00010101;
// The first byte of an identifier separates general objects (00) from 802.3 ones (01), and the
// second separates settings (01) from statistics (02): 0x01020101 is thus an 802.3 statistic.
constexpr NDIS_OID OID_GEN_HARDWARE_STATUS = 0x00010102;
constexpr NDIS_OID OID_GEN_MEDIA_SUPPORTED = 0x00010103;
constexpr NDIS_OID OID_GEN_MEDIA_IN_USE = 0x00010104;
constexpr NDIS_OID OID_GEN_MAXIMUM_LOOKAHEAD = 0x00010105;
// Counts the payload without the link header, while OID_GEN_MAXIMUM_TOTAL_SIZE includes it: on
// Ethernet 1500 against 1514 bytes.
constexpr NDIS_OID OID_GEN_MAXIMUM_FRAME_SIZE = 0x00010106;
// Expressed in units of 100 bit/s, so 10 Mbit/s is reported as 100,000.
constexpr NDIS_OID OID_GEN_LINK_SPEED = 0x00010107;
constexpr NDIS_OID OID_GEN_TRANSMIT_BUFFER_SPACE = 0x00010108;
constexpr NDIS_OID OID_GEN_RECEIVE_BUFFER_SPACE = 0x00010109;
constexpr NDIS_OID OID_GEN_TRANSMIT_BLOCK_SIZE = 0x0001010A;
constexpr NDIS_OID OID_GEN_RECEIVE_BLOCK_SIZE = 0x0001010B;
constexpr NDIS_OID OID_GEN_VENDOR_ID = 0x0001010C;
constexpr NDIS_OID OID_GEN_VENDOR_DESCRIPTION = 0x0001010D;
// The value is a combination of the NDIS_PACKET_TYPE bits below, and setting it replaces the whole
// filter rather than adding to it.
constexpr NDIS_OID OID_GEN_CURRENT_PACKET_FILTER = 0x0001010E;
constexpr NDIS_OID OID_GEN_CURRENT_LOOKAHEAD = 0x0001010F;
constexpr NDIS_OID OID_GEN_DRIVER_VERSION = 0x00010110;
constexpr NDIS_OID OID_GEN_MAXIMUM_TOTAL_SIZE = 0x00010111;
constexpr NDIS_OID OID_GEN_PROTOCOL_OPTIONS = 0x00010112;
constexpr NDIS_OID OID_GEN_MAC_OPTIONS = 0x00010113;
constexpr NDIS_OID OID_GEN_MEDIA_CONNECT_STATUS = 0x00010114;
constexpr NDIS_OID OID_GEN_MAXIMUM_SEND_PACKETS = 0x00010115;
constexpr NDIS_OID OID_GEN_VENDOR_DRIVER_VERSION = 0x00010116;
// General statistics.
constexpr NDIS_OID OID_GEN_XMIT_OK = 0x00020101;
constexpr NDIS_OID OID_GEN_RCV_OK = 0x00020102;
constexpr NDIS_OID OID_GEN_XMIT_ERROR = 0x00020103;
constexpr NDIS_OID OID_GEN_RCV_ERROR = 0x00020104;
constexpr NDIS_OID OID_GEN_RCV_NO_BUFFER = 0x00020105;
// The next twelve identifiers follow a pattern: each byte count is followed by its frame count,
// and a receive counter is its transmit counterpart plus 6. Multicast bytes sent, 0x00020203, pair
// with multicast bytes received, 0x00020209.
constexpr NDIS_OID OID_GEN_DIRECTED_BYTES_XMIT = 0x00020201;
constexpr NDIS_OID OID_GEN_DIRECTED_FRAMES_XMIT = 0x00020202;
constexpr NDIS_OID OID_GEN_MULTICAST_BYTES_XMIT = 0x00020203;
constexpr NDIS_OID OID_GEN_MULTICAST_FRAMES_XMIT = 0x00020204;
constexpr NDIS_OID OID_GEN_BROADCAST_BYTES_XMIT = 0x00020205;
constexpr NDIS_OID OID_GEN_BROADCAST_FRAMES_XMIT = 0x00020206;
constexpr NDIS_OID OID_GEN_DIRECTED_BYTES_RCV = 0x00020207;
constexpr NDIS_OID OID_GEN_DIRECTED_FRAMES_RCV = 0x00020208;
constexpr NDIS_OID OID_GEN_MULTICAST_BYTES_RCV = 0x00020209;
constexpr NDIS_OID OID_GEN_MULTICAST_FRAMES_RCV = 0x0002020A;
constexpr NDIS_OID OID_GEN_BROADCAST_BYTES_RCV = 0x0002020B;
constexpr NDIS_OID OID_GEN_BROADCAST_FRAMES_RCV = 0x0002020C;
// The byte and frame pairing ends here; this value and the next are single counters.
constexpr NDIS_OID OID_GEN_RCV_CRC_ERROR = 0x0002020D;
constexpr NDIS_OID OID_GEN_TRANSMIT_QUEUE_LENGTH = 0x0002020E;
// 802.3 objects and statistics.
constexpr NDIS_OID OID_802_3_PERMANENT_ADDRESS = 0x01010101;
// The address in use, which may differ from the permanent one when configuration overrides it.
constexpr NDIS_OID OID_802_3_CURRENT_ADDRESS = 0x01010102;
// The buffer is a packed array of 6-byte addresses, so a length that is not a multiple of 6 is
// malformed.
constexpr NDIS_OID OID_802_3_MULTICAST_LIST = 0x01010103;
// Counts addresses, not bytes: 32 entries correspond to a 192-byte list.
constexpr NDIS_OID OID_802_3_MAXIMUM_LIST_SIZE = 0x01010104;
constexpr NDIS_OID OID_802_3_RCV_ERROR_ALIGNMENT = 0x01020101;
constexpr NDIS_OID OID_802_3_XMIT_ONE_COLLISION = 0x01020102;
constexpr NDIS_OID OID_802_3_XMIT_MORE_COLLISIONS = 0x01020103;
// The third byte moves from 01 to 02 and the last restarts, so these statistics are not one
// contiguous range: 0x01020103 is followed by 0x01020201.
constexpr NDIS_OID OID_802_3_XMIT_DEFERRED = 0x01020201;
constexpr NDIS_OID OID_802_3_XMIT_MAX_COLLISIONS = 0x01020202;
constexpr NDIS_OID OID_802_3_RCV_OVERRUN = 0x01020203;
constexpr NDIS_OID OID_802_3_XMIT_UNDERRUN = 0x01020204;
constexpr NDIS_OID OID_802_3_XMIT_HEARTBEAT_FAILURE = 0x01020205;
constexpr NDIS_OID OID_802_3_XMIT_TIMES_CRS_LOST = 0x01020206;
constexpr NDIS_OID OID_802_3_XMIT_LATE_COLLISIONS = 0x01020207;

// Packet filter bits (OID_GEN_CURRENT_PACKET_FILTER).
constexpr ULONG NDIS_PACKET_TYPE_DIRECTED = 0x0001;
// Each type has its own bit, so filters are built with OR and tested with AND: directed plus
// broadcast is 0x0009.
constexpr ULONG NDIS_PACKET_TYPE_MULTICAST = 0x0002;
// Separate from the multicast bit, which covers just the addresses in the multicast list; testing
// 0x0002 alone misses a filter that holds 0x0004.
constexpr ULONG NDIS_PACKET_TYPE_ALL_MULTICAST = 0x0004;
constexpr ULONG NDIS_PACKET_TYPE_BROADCAST = 0x0008;
constexpr ULONG NDIS_PACKET_TYPE_SOURCE_ROUTING = 0x0010;
constexpr ULONG NDIS_PACKET_TYPE_PROMISCUOUS = 0x0020;

// Answers of OID_GEN_HARDWARE_STATUS and OID_GEN_MEDIA_CONNECT_STATUS.
constexpr ULONG NdisHardwareStatusReady = 0;
// Connected is zero, so a cleared answer buffer reads as a live link and the value can't be used
// as a truth value.
constexpr ULONG NdisMediaStateConnected = 0;
constexpr ULONG NdisMediaStateDisconnected = 1;

// Error-log codes.
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_RESOURCE_CONFLICT = 0xC0001388;
// These codes go to NdisWriteErrorLogEntry. They share the underlying type of NDIS_STATUS, so the
// compiler does not notice one used for the other: bad version is 0xC000138E here but 0xC0010004
// as a status.
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_HARDWARE_FAILURE = 0xC000138A;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_INTERRUPT_CONNECT = 0xC000138C;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_DRIVER_FAILURE = 0xC000138D;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_BAD_VERSION = 0xC000138E;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION = 0xC0001391;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_MISSING_CONFIGURATION_PARAMETER = 0xC0001393;
constexpr NDIS_ERROR_CODE NDIS_ERROR_CODE_BAD_IO_BASE_ADDRESS = 0xC0001394;

// The initialize handler answers with an index into MediumArray, not with one of these values: if
// the array holds FDDI and then 802.3, choosing 802.3 means index 1 although its value is 0.
enum NDIS_MEDIUM : UINT {
    NdisMedium802_3 = 0,
    NdisMedium802_5 = 1,
    NdisMediumFddi = 2,
    NdisMediumWan = 3,
};
using PNDIS_MEDIUM = NDIS_MEDIUM*;

enum NDIS_INTERFACE_TYPE : int32_t {
    NdisInterfaceInternal = 0,
    NdisInterfaceIsa = 1,
    NdisInterfaceEisa = 2,
    NdisInterfaceMca = 3,
    NdisInterfaceTurboChannel = 4,
    NdisInterfacePci = 5,
    // The numbering jumps from 5 to 8, so a table indexed by bus type needs nine slots, with 6 and
    // 7 unused.
    NdisInterfacePcMcia = 8,
};

enum NDIS_INTERRUPT_MODE : int32_t {
    NdisInterruptLevelSensitive = 0,
    NdisInterruptLatched = 1,
};

// Counted 16-bit string; Length and MaximumLength are in bytes.
struct NDIS_STRING {
    // Bytes in use, without any terminator: a two-character string has length 4. Divide by
    // sizeof(WCHAR) before indexing Buffer.
    USHORT Length;
    // Capacity of Buffer, which Length must not exceed. Being 16 bits wide, it limits a string to
    // 32,767 characters.
    USHORT MaximumLength;
    // Points to char16_t text that need not end in a zero, so readers must go by Length.
    PWSTR Buffer;
};
using PNDIS_STRING = NDIS_STRING*;

// Configuration parameters.
enum NDIS_PARAMETER_TYPE : int32_t {
    NdisParameterInteger = 0,
    NdisParameterHexInteger = 1,
    NdisParameterString = 2,
    NdisParameterMultiString = 3,
};

// ParameterType says which union member is valid: IntegerData for the two integer types,
// StringData for the two string types. Check it before reading either.
struct NDIS_CONFIGURATION_PARAMETER {
    NDIS_PARAMETER_TYPE ParameterType;
    union {
        ULONG IntegerData;
        NDIS_STRING StringData;
    } ParameterData;
};
using PNDIS_CONFIGURATION_PARAMETER = NDIS_CONFIGURATION_PARAMETER*;

// Bus-assigned resources: a count and 16-byte descriptors.
constexpr UCHAR CmResourceTypePort = 1;
constexpr UCHAR CmResourceTypeInterrupt = 2;

#pragma pack(push, 4)
// Type selects Port or Interrupt in the union. Packing to 4 puts the union at offset 4 although
// Start is 64 bits wide: 4 bytes of header plus 12 of Port make 16. With natural alignment on a
// 64-bit host the union would begin at 8 and the record would grow to 24.
struct CM_PARTIAL_RESOURCE_DESCRIPTOR {
    UCHAR Type;
    UCHAR ShareDisposition;
    USHORT Flags;
    union {
        struct {
            int64_t Start;
            ULONG Length;
        } Port;
        struct {
            ULONG Level;
            ULONG Vector;
            ULONG Affinity;
        } Interrupt;
    } u;
};
#pragma pack(pop)
// Stops the build if the packing is lost, since code that steps through a resource list depends on
// this stride.
static_assert(sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR) == 16);

// Variable-length record: Count descriptors follow the 8-byte header, although the array declares
// one. Three descriptors take 8 + 3 * 16 = 56 bytes, so sizeof, which is 24, is too small for a
// copy. With a Count of zero, even the first slot must not be read.
struct CM_PARTIAL_RESOURCE_LIST {
    USHORT Version;
    USHORT Revision;
    ULONG Count;
    CM_PARTIAL_RESOURCE_DESCRIPTOR PartialDescriptors[1];
};
using NDIS_RESOURCE_LIST = CM_PARTIAL_RESOURCE_LIST;
using PNDIS_RESOURCE_LIST = NDIS_RESOURCE_LIST*;

// A spin lock lives inside the miniport's own context; zero is "free".
struct NDIS_SPIN_LOCK {
    ULONG SpinLock;
    ULONG OldIrql;
};
using PNDIS_SPIN_LOCK = NDIS_SPIN_LOCK*;

// The interrupt object lives inside the miniport's context; the host keeps its
// registration behind Registration.
struct NDIS_MINIPORT_INTERRUPT {
    // The host's link to its registration sits in memory the miniport owns, so the context must be
    // neither cleared nor freed before NdisMDeregisterInterrupt.
    PVOID Registration;
    ULONG Vector;
    ULONG Level;
};
using PNDIS_MINIPORT_INTERRUPT = NDIS_MINIPORT_INTERRUPT*;

// Miniport handlers.
using W_CHECK_FOR_HANG_HANDLER = BOOLEAN (*)(NDIS_HANDLE MiniportAdapterContext);
using W_DISABLE_INTERRUPT_HANDLER = void (*)(NDIS_HANDLE MiniportAdapterContext);
using W_ENABLE_INTERRUPT_HANDLER = void (*)(NDIS_HANDLE MiniportAdapterContext);
using W_HALT_HANDLER = void (*)(NDIS_HANDLE MiniportAdapterContext);
using W_HANDLE_INTERRUPT_HANDLER = void (*)(NDIS_HANDLE MiniportAdapterContext);
using W_INITIALIZE_HANDLER = NDIS_STATUS (*)(PNDIS_STATUS OpenErrorStatus,
                                             PUINT SelectedMediumIndex, PNDIS_MEDIUM MediumArray,
                                             UINT MediumArraySize,
                                             NDIS_HANDLE MiniportAdapterHandle,
                                             NDIS_HANDLE WrapperConfigurationContext);
using W_ISR_HANDLER = void (*)(PBOOLEAN InterruptRecognized, PBOOLEAN QueueMiniportHandleInterrupt,
                               NDIS_HANDLE MiniportAdapterContext);
using W_QUERY_INFORMATION_HANDLER = NDIS_STATUS (*)(NDIS_HANDLE MiniportAdapterContext, ULONG Oid,
                                                    PVOID InformationBuffer,
                                                    ULONG InformationBufferLength,
                                                    PULONG BytesWritten, PULONG BytesNeeded);
using W_RECONFIGURE_HANDLER = NDIS_STATUS (*)(PNDIS_STATUS OpenErrorStatus,
                                              NDIS_HANDLE MiniportAdapterContext,
                                              NDIS_HANDLE WrapperConfigurationContext);
using W_RESET_HANDLER = NDIS_STATUS (*)(PBOOLEAN AddressingReset,
                                        NDIS_HANDLE MiniportAdapterContext);
// Declared without its fields here, so code that sees just this header can pass packets along but
// not look inside them.
struct NDIS_PACKET;
using PNDIS_PACKET = NDIS_PACKET*;
using W_SEND_HANDLER = NDIS_STATUS (*)(NDIS_HANDLE MiniportAdapterContext, PNDIS_PACKET Packet,
                                       UINT Flags);
using W_SET_INFORMATION_HANDLER = NDIS_STATUS (*)(NDIS_HANDLE MiniportAdapterContext, ULONG Oid,
                                                  PVOID InformationBuffer,
                                                  ULONG InformationBufferLength, PULONG BytesRead,
                                                  PULONG BytesNeeded);
using W_TRANSFER_DATA_HANDLER = NDIS_STATUS (*)(PNDIS_PACKET Packet, PUINT BytesTransferred,
                                                NDIS_HANDLE MiniportAdapterContext,
                                                NDIS_HANDLE MiniportReceiveContext, UINT ByteOffset,
                                                UINT BytesToTransfer);

// The NDIS 3.0 characteristics record: versions, then the handlers in this order.
// The host accepts a null handler for one the miniport does not serve.
struct NDIS_MINIPORT_CHARACTERISTICS {
    // With 4-byte pointers the record takes 60 bytes: two version bytes padded to 4, Reserved, and
    // thirteen handlers of 4 bytes. With 8-byte pointers the same fields take 112, so the length a
    // driver passes need not equal sizeof here.
    UCHAR MajorNdisVersion;
    UCHAR MinorNdisVersion;
    UINT Reserved;
    W_CHECK_FOR_HANG_HANDLER CheckForHangHandler;
    W_DISABLE_INTERRUPT_HANDLER DisableInterruptHandler;
    W_ENABLE_INTERRUPT_HANDLER EnableInterruptHandler;
    W_HALT_HANDLER HaltHandler;
    // Runs the deferred part of interrupt work, after ISRHandler has asked for it through
    // QueueMiniportHandleInterrupt.
    W_HANDLE_INTERRUPT_HANDLER HandleInterruptHandler;
    W_INITIALIZE_HANDLER InitializeHandler;
    W_ISR_HANDLER ISRHandler;
    W_QUERY_INFORMATION_HANDLER QueryInformationHandler;
    W_RECONFIGURE_HANDLER ReconfigureHandler;
    // After a reset the packets the miniport still holds go back to the protocol, so it must not
    // complete them later.
    W_RESET_HANDLER ResetHandler;
    W_SEND_HANDLER SendHandler;
    W_SET_INFORMATION_HANDLER SetInformationHandler;
    W_TRANSFER_DATA_HANDLER TransferDataHandler;
};
using PNDIS_MINIPORT_CHARACTERISTICS = NDIS_MINIPORT_CHARACTERISTICS*;

// Size of the record as a 32-bit driver hands it over.
constexpr UINT NDIS30_MINIPORT_CHARACTERISTICS_SIZE = 60;

using SYNCHRONIZE_FUNCTION = BOOLEAN (*)(PVOID SynchronizeContext);

// The driver's entry point, exported by the miniport library.
using DRIVER_ENTRY = NDIS_STATUS (*)(PVOID DriverObject, PVOID RegistryPath);

extern "C" {
// Wrapper and miniport registration.
NDISAPI void NdisInitializeWrapper(PNDIS_HANDLE NdisWrapperHandle, PVOID SystemSpecific1,
                                   PVOID SystemSpecific2, PVOID SystemSpecific3);
NDISAPI void NdisTerminateWrapper(NDIS_HANDLE NdisWrapperHandle, PVOID SystemSpecific);
NDISAPI NDIS_STATUS NdisMRegisterMiniport(NDIS_HANDLE NdisWrapperHandle,
                                          PNDIS_MINIPORT_CHARACTERISTICS MiniportCharacteristics,
                                          UINT CharacteristicsLength);
// The context given here is what the handlers later receive as MiniportAdapterContext, so it must
// be set before a handler that uses it can run.
NDISAPI void NdisMSetAttributes(NDIS_HANDLE MiniportAdapterHandle,
                                NDIS_HANDLE MiniportAdapterContext, BOOLEAN BusMaster,
                                NDIS_INTERFACE_TYPE AdapterType);

// Memory.
NDISAPI NDIS_STATUS NdisAllocateMemory(PVOID* VirtualAddress, UINT Length, UINT MemoryFlags,
                                       NDIS_PHYSICAL_ADDRESS HighestAcceptableAddress);
// Length must repeat the one given to NdisAllocateMemory; a different length or an unknown address
// aborts the program.
NDISAPI void NdisFreeMemory(PVOID VirtualAddress, UINT Length, UINT MemoryFlags);

// Spin locks.
NDISAPI void NdisAllocateSpinLock(PNDIS_SPIN_LOCK SpinLock);
NDISAPI void NdisFreeSpinLock(PNDIS_SPIN_LOCK SpinLock);
NDISAPI void NdisAcquireSpinLock(PNDIS_SPIN_LOCK SpinLock);
NDISAPI void NdisReleaseSpinLock(PNDIS_SPIN_LOCK SpinLock);

// Configuration.
NDISAPI void NdisOpenConfiguration(PNDIS_STATUS Status, PNDIS_HANDLE ConfigurationHandle,
                                   NDIS_HANDLE WrapperConfigurationContext);
NDISAPI void NdisReadConfiguration(PNDIS_STATUS Status,
                                   PNDIS_CONFIGURATION_PARAMETER* ParameterValue,
                                   NDIS_HANDLE ConfigurationHandle, PNDIS_STRING Keyword,
                                   NDIS_PARAMETER_TYPE ParameterType);
// Values obtained from NdisReadConfiguration belong to the configuration handle, so copy what is
// needed before closing it.
NDISAPI void NdisCloseConfiguration(NDIS_HANDLE ConfigurationHandle);
NDISAPI void NdisMQueryAdapterResources(PNDIS_STATUS Status,
                                        NDIS_HANDLE WrapperConfigurationContext,
                                        PNDIS_RESOURCE_LIST ResourceList, PUINT BufferSize);

// Ports and interrupt.
NDISAPI NDIS_STATUS NdisMRegisterIoPortRange(PVOID* PortOffset, NDIS_HANDLE MiniportAdapterHandle,
                                             UINT InitialPort, UINT NumberOfPorts);
// Takes the same first port and count as the registration, along with the offset it returned, so
// the miniport has to keep all three.
NDISAPI void NdisMDeregisterIoPortRange(NDIS_HANDLE MiniportAdapterHandle, UINT InitialPort,
                                        UINT NumberOfPorts, PVOID PortOffset);
NDISAPI NDIS_STATUS NdisMRegisterInterrupt(PNDIS_MINIPORT_INTERRUPT Interrupt,
                                           NDIS_HANDLE MiniportAdapterHandle, UINT InterruptVector,
                                           UINT InterruptLevel, BOOLEAN RequestIsr,
                                           BOOLEAN SharedInterrupt,
                                           NDIS_INTERRUPT_MODE InterruptMode);
NDISAPI void NdisMDeregisterInterrupt(PNDIS_MINIPORT_INTERRUPT Interrupt);
// SynchronizeFunction is an untyped pointer, so the compiler can't check it; it has to match
// SYNCHRONIZE_FUNCTION. Its BOOLEAN result becomes the result of this call.
NDISAPI BOOLEAN NdisMSynchronizeWithInterrupt(PNDIS_MINIPORT_INTERRUPT Interrupt,
                                              PVOID SynchronizeFunction, PVOID SynchronizeContext);

// Error log and status indications.
NDISAPI void NdisWriteErrorLogEntry(NDIS_HANDLE NdisAdapterHandle, NDIS_ERROR_CODE ErrorCode,
                                    ULONG NumberOfErrorValues, ...);
NDISAPI void NdisMIndicateStatus(NDIS_HANDLE MiniportAdapterHandle, NDIS_STATUS GeneralStatus,
                                 PVOID StatusBuffer, UINT StatusBufferSize);
NDISAPI void NdisMIndicateStatusComplete(NDIS_HANDLE MiniportAdapterHandle);
// Finishes a query whose handler returned NDIS_STATUS_PENDING; a request answered directly must
// not be completed again here.
NDISAPI void NdisMQueryInformationComplete(NDIS_HANDLE MiniportAdapterHandle, NDIS_STATUS Status);
NDISAPI void NdisMSetInformationComplete(NDIS_HANDLE MiniportAdapterHandle, NDIS_STATUS Status);

// Files.
NDISAPI void NdisOpenFile(PNDIS_STATUS Status, PNDIS_HANDLE FileHandle, PUINT FileLength,
                          PNDIS_STRING FileName, NDIS_PHYSICAL_ADDRESS HighestAcceptableAddress);
// A file is opened, mapped, unmapped and closed in that order; the mapped pointer is valid until
// NdisUnmapFile.
NDISAPI void NdisMapFile(PNDIS_STATUS Status, PVOID* MappedBuffer, NDIS_HANDLE FileHandle);
NDISAPI void NdisUnmapFile(NDIS_HANDLE FileHandle);
NDISAPI void NdisCloseFile(NDIS_HANDLE FileHandle);

// HAL: port access and busy waits.
NDISAPI USHORT READ_PORT_USHORT(PUSHORT Port);
// Port is a typed pointer, so adding 1 moves two port addresses: byte offset 0x0E is Port + 7.
NDISAPI void WRITE_PORT_USHORT(PUSHORT Port, USHORT Value);
// Count is in 16-bit words, read one after another from the same port: a 1514-byte frame takes
// 757.
NDISAPI void READ_PORT_BUFFER_USHORT(PUSHORT Port, PUSHORT Buffer, ULONG Count);
// An odd byte length has to be rounded up, so 61 bytes go out as 31 words and the buffer must
// extend to the 62nd byte.
NDISAPI void WRITE_PORT_BUFFER_USHORT(PUSHORT Port, PUSHORT Buffer, ULONG Count);
NDISAPI void KeStallExecutionProcessor(ULONG MicroSeconds);
}

// Needed after NdisAllocateMemory for whatever must start at zero, since this host fills fresh
// blocks with 0xA5.
inline void NdisZeroMemory(PVOID Destination, size_t Length) {
    std::memset(Destination, 0, Length);
}
// Uses memmove, so source and destination may overlap, as when data shifts down within one buffer.
inline void NdisMoveMemory(PVOID Destination, const void* Source, size_t Length) {
    std::memmove(Destination, Source, Length);
}
inline void NdisStallExecution(ULONG MicroSeconds) {
    KeStallExecutionProcessor(MicroSeconds);
}
