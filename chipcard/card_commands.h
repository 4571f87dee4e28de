// The command building blocks all of chipcard shares: the class byte and its retry,
// file selection, and the PIN status of a GSM SIM.
#pragma once

#include <cstddef>
#include <cstdint>

// The PIN status of a GSM SIM, from the answer of GET RESPONSE after selecting DF_GSM.
struct SCI_CHVINFO {
    int32_t PinEnabled;
    int32_t Chv1Initialised;
    int32_t Chv1TriesLeft;
    int32_t Unblock1TriesLeft;
    int32_t Valid;
    int32_t Chv2Initialised;
    int32_t Chv2TriesLeft;
    int32_t Unblock2TriesLeft;
};

namespace chipcard {

// Room for the longest answer a command names (255 data bytes) and the status word.
constexpr size_t kAnswerRoom = 258;

struct CardAnswer {
    long transport = 0;  // 0: the exchange took place
    unsigned long length = 0;
    uint8_t bytes[kAnswerRoom] = {};

    bool exchanged() const { return transport == 0; }
    // The status word; 0 when the answer is shorter than one.
    uint16_t status() const;
};

// Which refusal of class 00 sends a command once more in class C0.
enum class ClassRetry { OnSw1_6E, OnExactly6E00 };

// The class byte of a first attempt: A0 for a GSM SIM, else 00.
uint8_t firstClass();

// Sends the command (its first byte is set to the class) expecting expected answer bytes;
// when a class 00 command is refused with 6E, once more in class C0 (beforeRetry, when given,
// runs just before). length is at most kAnswerRoom, and expected too.
CardAnswer sendWithClassRetry(uint8_t* command, size_t length, size_t expected,
                              ClassRetry retry = ClassRetry::OnSw1_6E,
                              void (*beforeRetry)() = nullptr);

}  // namespace chipcard

// 0 on success; -1 when the answer was not two bytes long; the transport's nonzero code when
// the exchange failed; or the status word SW1·256+SW2 of a refusal.
long SCI_SelectFile(uint16_t fileId, uint8_t p1);
// 0 with the record filled; -1 when the card refused DF_GSM; or the transport's code.
long SCI_GetChvInfo(SCI_CHVINFO* out);
