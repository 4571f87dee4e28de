// The GSM SIM of GSM 11.11, class A0: MF 3F00 with DF_TELECOM 7F10 (EF_SMS 6F3C, EF_ADN 6F3A)
// and DF_GSM 7F20 (EF_IMSI 6F07), DF_DCS1800 7F21 behaving as DF_GSM; CHV1, CHV2 and their
// unblocking codes; RUN GSM ALGORITHM over the card's Ki.
#pragma once

#include <optional>

#include "emulator/sim/command_unit.h"
#include "emulator/sim/smart_card.h"

namespace emulator::sim {

class GsmSim : public SmartCard {
  public:
    explicit GsmSim(CardDescription description);

    void reset() override;
    Bytes transmit(std::span<const uint8_t> command) override;
    const CardDescription& description() const override { return card_; }

    struct File;

  private:
    Bytes select(const CommandUnit& c);
    Bytes getResponse(const CommandUnit& c, const Bytes& data);
    Bytes status(const CommandUnit& c);
    Bytes readBinary(const CommandUnit& c);
    Bytes updateBinary(const CommandUnit& c);
    Bytes readRecord(const CommandUnit& c);
    Bytes updateRecord(const CommandUnit& c);
    Bytes verify(const CommandUnit& c);
    Bytes change(const CommandUnit& c);
    Bytes switchChv1(const CommandUnit& c, bool enable);
    Bytes unblock(const CommandUnit& c);
    Bytes runGsmAlgorithm(const CommandUnit& c);

    const File* selectable(uint16_t id) const;
    Bytes directoryRecord(const File& df) const;
    Bytes fileRecord(const File& ef) const;
    // The status word refusing access to the current EF, or 0 when the condition is met.
    uint16_t refusal(uint8_t condition) const;
    // The transparent content or the records of an EF; none for the other structure.
    Bytes* transparent(const File& ef);
    std::vector<Bytes>* records(const File& ef);
    Bytes* currentContent(uint8_t condition, uint16_t& refusal);
    Bytes* namedRecord(const CommandUnit& c, uint8_t condition, uint16_t& refusal);
    // The record a READ or UPDATE RECORD names in P1 and P2 (moving the record pointer); none
    // for a number or mode outside the file.
    std::optional<size_t> recordNumber(const CommandUnit& c, size_t count);
    std::optional<SecretCode>& code(int reference);
    bool& verified(int reference);

    CardDescription card_;
    Bytes imsiFile_;
    uint16_t currentDf_ = 0x3F00;
    const File* currentEf_ = nullptr;
    size_t recordPointer_ = 0;  // 0: none yet; else the record last read or written
    Bytes response_;            // what GET RESPONSE fetches after the command before it
    bool chv1Verified_ = false;
    bool chv2Verified_ = false;
};

// EF_IMSI's content for an IMSI of digits: its length, then the parity nibble and the digits,
// the earlier digit of each byte in the low half.
Bytes imsiFileContent(std::string_view imsi);

}  // namespace emulator::sim
