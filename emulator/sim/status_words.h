// The status words the emulated cards answer with (GSM 11.11 and ISO 7816-4).
#pragma once

#include <cstdint>

namespace emulator::sim {

constexpr uint16_t kOk = 0x9000;

// GSM 11.11
constexpr uint16_t kGsmResponseWaiting = 0x9F00;  // | length
constexpr uint16_t kGsmNoEfSelected = 0x9400;
constexpr uint16_t kGsmOutOfRange = 0x9402;
constexpr uint16_t kGsmFileNotFound = 0x9404;
constexpr uint16_t kGsmInconsistentFile = 0x9408;
constexpr uint16_t kGsmNoChvInitialised = 0x9802;
constexpr uint16_t kGsmAccessRefused = 0x9804;  // also a false code with tries left
constexpr uint16_t kGsmContradictsChvStatus = 0x9808;
constexpr uint16_t kGsmBlocked = 0x9840;  // a false code with none left, or a blocked code
constexpr uint16_t kGsmWrongP3 = 0x6700;  // | the right length where there is one
constexpr uint16_t kGsmWrongP1P2 = 0x6B00;
constexpr uint16_t kGsmNoResponseData = 0x6F00;

// Both
constexpr uint16_t kUnknownInstruction = 0x6D00;
constexpr uint16_t kWrongClass = 0x6E00;

// ISO 7816-4
constexpr uint16_t kIsoWrongLength = 0x6700;
constexpr uint16_t kIsoCodeRefused = 0x63C0;  // | tries left
constexpr uint16_t kIsoSecurityNotSatisfied = 0x6982;
constexpr uint16_t kIsoCodeBlocked = 0x6983;
constexpr uint16_t kIsoNoCurrentEf = 0x6986;
constexpr uint16_t kIsoFunctionNotSupported = 0x6A81;
constexpr uint16_t kIsoFileNotFound = 0x6A82;
constexpr uint16_t kIsoNotEnoughRoom = 0x6A84;
constexpr uint16_t kIsoWrongP1P2 = 0x6A86;
constexpr uint16_t kIsoCodeNotFound = 0x6A88;
constexpr uint16_t kIsoOffsetOutside = 0x6B00;
constexpr uint16_t kIsoExactLength = 0x6C00;  // | the bytes there are

}  // namespace emulator::sim
