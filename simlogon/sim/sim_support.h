// CSimSupport: the SIM card as an object. It opens chipcard's session, makes sure the PIN was
// given, and offers the GSM 11.11 commands the system needs: the PIN state, the IMSI, the GSM
// algorithm, the PIN operations, the short messages and the phone book. Every command is sent
// in class A0 through SCI_Transmit and never retried in another class.
//
// Results: 0, the transport's code (on PC/SC its result code), kSimSelectRefused for a refused
// selection, kSimRefused (-1) where an operation says so.
#pragma once

#include <cstdint>

#include "simlogon/sim/sim_api.h"
#include "simlogon/sim/sim_records.h"

constexpr unsigned long kSimSelectRefused = 0xFFFF;
constexpr unsigned long kSimRefused = static_cast<unsigned long>(-1);

// Connect's results.
constexpr int kSimReady = 1;
constexpr int kSimPinNotGiven = 0;
constexpr int kSimNoGsmDirectory = -1;
constexpr int kSimNoCardSession = -6;

// GetSimState's results besides 1 (ready) and 0 (not connected).
constexpr int kSimPinRequired = -2;
constexpr int kSimPinBlocked = -3;
constexpr int kSimPinAndPukUsedUp = -4;
constexpr int kSimStateUnknown = -5;

class SIMLOGON_API CSimSupport {
  public:
    uint32_t LastError;    // the result of the last exchange or selection
    uint32_t Connected;    // 1 after a successful Connect
    uint32_t SessionOpen;  // SCI_OpenSession's result in the last Connect; 0 after Close

    CSimSupport();
    // Does not close the session.
    ~CSimSupport() = default;

    int Connect();
    int Close();
    int Reset();

    unsigned long GetStatus(SIMSTATUS* status);
    int GetSimState();
    // 8 bytes out: the 15 digits, two per byte, the earlier in the high half, then F.
    unsigned long GetIMSI(unsigned char* imsi);
    // rand: 16 bytes in; kc: 8 bytes out; sres: 4 bytes out.
    unsigned long GSMAlgorithm(unsigned char* rand, unsigned char* kc, unsigned char* sres);

    // The PIN operations: a PIN is a NUL-terminated text of at most 8 digits, a PUK 8 bytes.
    // The result says whether the exchange took place; the card's status word (SW1 first) is
    // written into the first two bytes of the argument named.
    unsigned long VerifyPIN(unsigned char* pin);
    unsigned long EnablePIN(unsigned char* pin);
    unsigned long DisablePIN(unsigned char* pin);
    unsigned long ChangePIN(unsigned char* oldPin, unsigned char* newPin);  // oldPin: status
    unsigned long VerifyPUK(unsigned char* puk, unsigned char* newPin);     // newPin: status

    // The text of a result; 0 names LastError.
    char* GetErrorString(unsigned long code);

    // Short messages (EF_SMS under DF_TELECOM) and the phone book (EF_ADN). Reads and writes
    // use the file selected last.
    unsigned long SelectSMSFile(int* count);
    unsigned long ReadSMS(int index, SMS* sms);
    // text receives the message's text (164 characters), or an empty text.
    unsigned long ReadSMS(int index, unsigned char* text);
    unsigned long WriteSMS(int index, SMS* sms);
    unsigned long DeleteSMS(int index);
    // 1 when a's time stamp is later than b's, else 0. Neither record is written to.
    int IsNewerSMS(SMS* a, SMS* b);
    unsigned long SelectContactFile(int* recordLength, int* count);
    // name receives up to recordLength - 14 characters and a NUL, number up to 20 digits and a
    // NUL.
    unsigned long ReadContact(int index, int recordLength, char* name, char* number);

  private:
    // A0 ins p1 p2 P3: lc -1 for no data (P3 = le, le + 2 answer bytes expected), else P3 =
    // lc with the lc data bytes (2 answer bytes expected). answer needs room for le + 2 bytes.
    unsigned long SendCommand(uint8_t ins, uint8_t p1, uint8_t p2, int lc, const uint8_t* data,
                              int le, int* answerLength, uint8_t* answer);
    unsigned long SelectFile(uint16_t fileId);
    unsigned long SelectFileLength(uint16_t fileId, int* length);
    unsigned long GetResponse(int length, uint8_t* out, int* answerLength);
    unsigned long ReadBinary(int length, int offset, int* answerLength, uint8_t* out);
    // READ RECORD (absolute): 0 when length + 2 bytes came with SW1 90, kSimRefused when
    // refused, else the transport's code. The answer holds the record and the status word.
    unsigned long ReadRecord(int index, int length, uint8_t* answer, int* answerLength);
    // UPDATE RECORD (absolute): 0 when the card answered SW1 90, kSimRefused, or the code.
    unsigned long UpdateRecord(int index, const uint8_t* record, int length);
    // SelectSMSFile and SelectContactFile: the record length and count of an EF of DF_TELECOM.
    unsigned long SelectRecordFile(uint16_t fileId, int* recordLength, int* count);
    // A PIN command with one code, or two (second not null): the first a PIN text, or 8 raw
    // bytes when firstIsText is false; the second a PIN text. The status word goes to
    // statusOut.
    unsigned long PinCommand(uint8_t ins, const unsigned char* first, bool firstIsText,
                             const unsigned char* second, uint8_t* statusOut);
};

static_assert(sizeof(CSimSupport) == 12, "three 32-bit members, no virtual operations");
static_assert(sizeof(SIMSTATUS) == 32, "eight 32-bit fields");
