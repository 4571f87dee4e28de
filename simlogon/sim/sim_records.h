// The records CSimSupport fills: the SIM's PIN state and one short message of EF_SMS with its
// decoded fields.
#pragma once

#include <cstdint>

#include "simlogon/sim/sim_api.h"

// The PIN state from the answer to GET RESPONSE after selecting DF_GSM.
struct SIMSTATUS {
    uint32_t Chv1Disabled;
    uint32_t Chv1Initialised;
    uint32_t Chv1TriesLeft;
    uint32_t Unblock1TriesLeft;
    uint32_t Valid;
    uint32_t Chv2Initialised;
    uint32_t Chv2TriesLeft;
    uint32_t Unblock2TriesLeft;
};

constexpr int kSmsRecordBytes = 176;
constexpr int kSmsAddressText = 16;    // 8 octets, two characters each
constexpr int kSmsTimeStampText = 32;  // "DD/MM/YY hh:mm:ss" and room
constexpr int kSmsText = 164;          // 163 septets and the NUL

// One record of EF_SMS: the raw record and its fields as texts. The text fields are always
// NUL-terminated after a read; the address texts hold at most 7 octets (14 characters) so.
struct SMS {
    uint8_t Raw[kSmsRecordBytes];
    uint8_t Status;
    int32_t ScaCount;
    uint8_t ScaType;
    char ScaText[kSmsAddressText];
    uint8_t FirstOctet;
    int32_t OaCount;
    uint8_t OaType;
    char OaText[kSmsAddressText];
    uint8_t Pid;
    uint8_t Dcs;
    char TimeStamp[kSmsTimeStampText];
    int32_t UdLength;
    char Text[kSmsText];
};
