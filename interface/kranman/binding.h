// The binding between the adapter driver and the management driver KRANMAN, included by
// both sides: the device and control code the driver binds through, the buffers the two
// exchange, the call-backs, and the event record with its codes.
//
// Records with pointers keep their field order (offsets exact on a 32-bit build, where
// they are checked); the event record holds no pointers and keeps its byte layout.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/ndis/kernel.h"

struct CardRequest;

inline constexpr WCHAR KRANMAN_DEVICE_NAME[] = u"\\Device\\KRANMAN";

constexpr ULONG FILE_DEVICE_KRANMAN = 0x9500;
constexpr ULONG IOCTL_KRANMAN_BIND =
    CTL_CODE(FILE_DEVICE_KRANMAN, 0x950, METHOD_BUFFERED, FILE_ANY_ACCESS);
static_assert(IOCTL_KRANMAN_BIND == 0x95002540);

// The installer's question whether KRANMAN runs: no input, this 40-byte answer.
constexpr ULONG IOCTL_KRANMAN_RUNNING =
    CTL_CODE(FILE_DEVICE_KRANMAN, 0x960, METHOD_BUFFERED, FILE_ANY_ACCESS);
static_assert(IOCTL_KRANMAN_RUNNING == 0x95002580);
struct KranmanRunningOutput {
    uint32_t InterfaceVersion;
    uint32_t Running;  // nonzero while KRANMAN serves
    uint32_t Reserved[8];
};
static_assert(sizeof(KranmanRunningOutput) == 40);

// The driver's entry points, called with the adapter handle of the binding. The request
// entry point answers 0 (completed at once), 1 (pending: the completion call-back
// follows) or 2 (refused); after 0 or 2 no call-back follows for the record.
using KranmanEntryPoint = uint32_t (*)(void* adapter, CardRequest* request);

// Input buffer of IOCTL_KRANMAN_BIND, the driver's.
struct KranmanBindInput {
    void* AdapterHandle;
    KranmanEntryPoint SubmitRequest;
    KranmanEntryPoint CancelRequest;
};

// One card or request event, built by the driver and valid only during the call-back.
#pragma pack(push, 1)
struct KranmanEventRecord {
    uint32_t Code;
    uint16_t Word1;
    uint16_t Word2;
    uint8_t Address[6];  // station or BSS address
    uint8_t SecondAddress[6];
    uint32_t EventDword;  // the event's own first double word as the card sent it
    uint16_t Word3;
};
#pragma pack(pop)
static_assert(std::endian::native == std::endian::little, "the event record is little-endian");
static_assert(sizeof(KranmanEventRecord) == 26);
static_assert(offsetof(KranmanEventRecord, Word1) == 4);
static_assert(offsetof(KranmanEventRecord, Word2) == 6);
static_assert(offsetof(KranmanEventRecord, Address) == 8);
static_assert(offsetof(KranmanEventRecord, SecondAddress) == 14);
static_assert(offsetof(KranmanEventRecord, EventDword) == 20);
static_assert(offsetof(KranmanEventRecord, Word3) == 24);

// KRANMAN's call-backs, called with its context for the adapter.
using KranmanCompleteCallback = void (*)(void* context, CardRequest* request);
using KranmanGoneCallback = void (*)(void* context);
using KranmanEventCallback = void (*)(void* context, const KranmanEventRecord* event);
using KranmanResetCallback = void (*)(void* context);

// Output buffer of IOCTL_KRANMAN_BIND, KRANMAN's.
struct KranmanBindOutput {
    uint32_t Status;  // 0: bound
    void* Context;
    uint32_t InterfaceVersion;  // the driver keeps the low 16 bits
    KranmanCompleteCallback Complete;
    KranmanGoneCallback Gone;
    KranmanEventCallback Event;
    KranmanResetCallback Reset;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(KranmanBindInput) == 12);
static_assert(offsetof(KranmanBindInput, SubmitRequest) == 4);
static_assert(offsetof(KranmanBindInput, CancelRequest) == 8);
static_assert(sizeof(KranmanBindOutput) == 28);
static_assert(offsetof(KranmanBindOutput, Context) == 4);
static_assert(offsetof(KranmanBindOutput, InterfaceVersion) == 8);
static_assert(offsetof(KranmanBindOutput, Complete) == 12);
static_assert(offsetof(KranmanBindOutput, Gone) == 16);
static_assert(offsetof(KranmanBindOutput, Event) == 20);
static_assert(offsetof(KranmanBindOutput, Reset) == 24);
#endif

// Card information events, by the card's event type (0 to 8).
constexpr uint32_t EVENT_AUTHENTICATED = 0x4;    // type 1
constexpr uint32_t EVENT_DEAUTHENTICATED = 0x8;  // type 2
constexpr uint32_t EVENT_ASSOCIATED = 0x10;      // type 3
constexpr uint32_t EVENT_DISASSOCIATED = 0x20;   // type 5
constexpr uint32_t EVENT_REASSOCIATED = 0x40;    // type 4, with the second address
constexpr uint32_t EVENT_INFO_TYPE_0 = 0x80;     // type 0
constexpr uint32_t EVENT_INFO_TYPE_6 = 0x400;    // type 6
constexpr uint32_t EVENT_INFO_TYPE_7 = 0x800;    // type 7
constexpr uint32_t EVENT_FIRMWARE_LOG = 0x1000;  // type 8: a log record was stored
// Requests that completed successfully, and the driver's own events.
constexpr uint32_t EVENT_LEFT_BSS = 0x200;
constexpr uint32_t EVENT_SCAN_DONE = 0x4000;
constexpr uint32_t EVENT_BSS_STARTED = 0x8000;
constexpr uint32_t EVENT_JOINED = 0x10000;
constexpr uint32_t VENDOR_FRAME_EVENT = 0x20000;  // a maker-protocol frame was stored
constexpr uint32_t EVENT_BSS_INFO = 0x80000;      // card information event of type 10
