// The smart-card session of chipcard: one per process, over the PC/SC resource manager or the
// adapter's own reader (the device channel), and the one command exchange SCI_Transmit.
#pragma once

#include <cstdint>

#include "chipcard/chipcard_api.h"

constexpr int32_t SC_MODE_PCSC = 1;
constexpr int32_t SC_MODE_DEVICE = 2;
constexpr int32_t SC_MODE_NONE = -1;

constexpr int32_t SCI_TYPE_GSM = 0xA0;
constexpr int32_t SCI_TYPE_ISO = 0;

// The library's failure codes, left as the thread's last error.
constexpr uint32_t SCERR_SELECT = 0x21000001;
constexpr uint32_t SCERR_READ = 0x21000002;
constexpr uint32_t SCERR_NO_CONTEXT = 0x21000006;
constexpr uint32_t SCERR_WRITE = 0x21000007;
constexpr uint32_t SCERR_NO_DIRECTORY = 0x21000008;
constexpr uint32_t SCERR_BAD_DIRECTORY = 0x21000009;

// The transport of the current session.
extern CHIPCARD_API int32_t SC_Mode;
// The card type the last open recognised.
extern CHIPCARD_API int32_t SCI_Type;
// The PC/SC reader the last open chose; null after a PC/SC session closed, and on the device
// channel.
extern CHIPCARD_API char* pSmartCardReader;
// The outcome of the last PIN operation.
extern CHIPCARD_API int32_t SC_PinStatus;

// Whether the card asks for its PIN: set when a GSM SIM is recognised at open, changed by the
// PIN operations.
extern int32_t SC_PinEnabled;

// 1 when a session is open on one of the two transports, 0 when none could be opened.
CHIPCARD_API int SCI_OpenSession();
// Nonzero on success.
CHIPCARD_API int SCI_CloseSession();
// Sends one command unit. On entry *answerLength is the answer room (the data expected plus
// the status word), on return the bytes received. 0 when the exchange took place; else the
// transport's failure (PC/SC: its result code; device channel: 1).
CHIPCARD_API long SCI_Transmit(unsigned char* command, unsigned long commandLength,
                               unsigned char* answer, unsigned long* answerLength);
