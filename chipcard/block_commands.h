// The card commands of the record directory: binary reads and writes in pieces, the SIM's
// EF_SMS records, and the blocks of either card.
#pragma once

#include <cstdint>

namespace chipcard {
constexpr int kBinaryPiece = 130;
}

// At most 130 bytes at a one-byte offset of the selected file. 0 on success (90 00 or
// SW1 = 61); else the transport's code, the refusal's status word SW1·256+SW2, or -1 when
// fewer bytes came than were asked for.
long SCI_ReadBinary(uint8_t* buffer, int offset, int length);
long SCI_UpdateBinary(const uint8_t* data, int offset, int length);
// Record n of EF_SMS (176 bytes) into buffer; 1 when all of it came with SW1 = 90.
int SCI_ReadRecord(int n, uint8_t* buffer);
// 1 when the card answered SW1 = 90.
int SCI_UpdateRecord(int n, const uint8_t* record);
// The number of EF_SMS records; -1 when the file's size cannot be read.
int SCI_SmsRecordCount();
// ISO card: selects block n and presents the PIN given; 1 when the card accepted the PIN. A
// failed selection leaves SCERR_SELECT, a refused PIN pinRefused.
int SCI_SelectBlock(int n, uint32_t pinRefused);
// Block n, length bytes (at most 255); 1 on success. A failed selection leaves SCERR_SELECT,
// any other failure SCERR_READ.
int SCI_ReadBlock(int n, uint8_t* buffer, int length);
// Writes length bytes (at most 255) at the start of block n; 1 on success. A failed selection
// leaves SCERR_SELECT, any other failure SCERR_WRITE. On the ISO card the piece at offset 0
// goes last, so the block's header changes only once the rest of it is written.
int SCI_WriteBlock(int n, const uint8_t* buffer, int length);
