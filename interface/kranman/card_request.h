// CardRequest: the request record of the command engine. Its byte layout is shared with
// the management driver and also carries transmit packets; offsets are exact on a
// 32-bit build, where they are checked.
#pragma once

#include <cstddef>
#include <cstdint>

struct Adapter;
struct CardRequest;
struct StationEntry;

// Circular doubly linked list link; a list head is a link of its own.
// Backward == nullptr: not in a queue.
struct QueueLink {
    QueueLink* Forward;
    QueueLink* Backward;
};

// Step routines answer 0 (finished for now), 1 (waiting for the EV_DONE interrupt)
// or 2 (failed and completed).
using RequestStep = uint32_t (*)(Adapter*, CardRequest*);
using RequestComplete = void (*)(Adapter*, CardRequest*);
using RequestPostProcess = void (*)(Adapter*, CardRequest*, void* context);

// Packed to the documented offsets on a 32-bit build; naturally aligned elsewhere.
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 2)
#endif
struct CardRequest {
    uint32_t Reserved00;
    CardRequest* PoolLink;
    QueueLink Queue;
    uint32_t Tag;
    uint32_t Code;
    uint32_t Flags;
    uint32_t Status;
    uint32_t* StatusOut;
    uint32_t InputLength;
    uint32_t OutputLength;
    uint32_t Reserved2C;
    void* Input;
    void* Output;
    uint16_t Reserved38;
    uint16_t Ticks;
    uint32_t Reserved3C;
    RequestPostProcess PostProcess;
    void* PostProcessContext;
    RequestPostProcess PostProcess2;
    void* PostProcess2Context;
    uint8_t Reserved50[8];
    StationEntry* Station;
    uint8_t Reserved5C[20];
    RequestStep Step;
    RequestComplete Complete;
    uint32_t StepFlags;
    uint32_t ResponseLength;
    union {
        // Management and attribute requests.
        struct {
            // Becomes Step when the request waits for its response; attribute requests
            // keep their attribute id here, EventRecord the response kind being read.
            union {
                RequestStep ResponseHandler;
                uint32_t AttributeId;
                uint32_t ReadingKind;
            };
            uint16_t Param;
            uint16_t CommandWord;
            uint16_t ResponseKind;
            uint8_t* Header;
            uint16_t HeaderLength;
            uint16_t PayloadLength;
            uint8_t* Payload;
        };
        // Transmit records.
        struct {
            uint32_t FrameTotalLength;
            void* CurrentBuffer;
            uint8_t* BufferAddress;
            uint32_t BufferLength;
            uint32_t FrameLength;
        };
    };
    uint8_t InlineHeader[128];
};
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(pop)
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(CardRequest, PoolLink) == 0x04);
static_assert(offsetof(CardRequest, Queue) == 0x08);
static_assert(offsetof(CardRequest, Tag) == 0x10);
static_assert(offsetof(CardRequest, Code) == 0x14);
static_assert(offsetof(CardRequest, Flags) == 0x18);
static_assert(offsetof(CardRequest, Status) == 0x1C);
static_assert(offsetof(CardRequest, StatusOut) == 0x20);
static_assert(offsetof(CardRequest, InputLength) == 0x24);
static_assert(offsetof(CardRequest, OutputLength) == 0x28);
static_assert(offsetof(CardRequest, Input) == 0x30);
static_assert(offsetof(CardRequest, Output) == 0x34);
static_assert(offsetof(CardRequest, Ticks) == 0x3A);
static_assert(offsetof(CardRequest, PostProcess) == 0x40);
static_assert(offsetof(CardRequest, PostProcessContext) == 0x44);
static_assert(offsetof(CardRequest, PostProcess2) == 0x48);
static_assert(offsetof(CardRequest, PostProcess2Context) == 0x4C);
static_assert(offsetof(CardRequest, Station) == 0x58);
static_assert(offsetof(CardRequest, Step) == 0x70);
static_assert(offsetof(CardRequest, Complete) == 0x74);
static_assert(offsetof(CardRequest, StepFlags) == 0x78);
static_assert(offsetof(CardRequest, ResponseLength) == 0x7C);
static_assert(offsetof(CardRequest, ResponseHandler) == 0x80);
static_assert(offsetof(CardRequest, Param) == 0x84);
static_assert(offsetof(CardRequest, CommandWord) == 0x86);
static_assert(offsetof(CardRequest, ResponseKind) == 0x88);
static_assert(offsetof(CardRequest, Header) == 0x8A);
static_assert(offsetof(CardRequest, HeaderLength) == 0x8E);
static_assert(offsetof(CardRequest, PayloadLength) == 0x90);
static_assert(offsetof(CardRequest, Payload) == 0x92);
static_assert(offsetof(CardRequest, FrameTotalLength) == 0x80);
static_assert(offsetof(CardRequest, CurrentBuffer) == 0x84);
static_assert(offsetof(CardRequest, BufferAddress) == 0x88);
static_assert(offsetof(CardRequest, BufferLength) == 0x8C);
static_assert(offsetof(CardRequest, FrameLength) == 0x90);
static_assert(offsetof(CardRequest, InlineHeader) == 0x96);
static_assert(sizeof(CardRequest) == 278);
#endif
