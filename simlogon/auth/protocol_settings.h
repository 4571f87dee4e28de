// The timing of the SIM logon protocol and the solicitation address, from the settings database
// "Protocol Settings" (keys "AUTHPROTOCOL/..."), with a default for every key that is not set.
#pragma once

#include <cstdint>

class TDBASE;

// The values in force; every field is set by CProtocolSettings::Load.
struct ProtocolTimings {
    uint16_t solicitInterval = 0;
    uint16_t maxSolicitInterval = 0;
    uint16_t simTimeout = 0;
    uint16_t idRetrTimeout = 0;
    uint16_t maxIdRetr = 0;
    uint16_t startRetrTimeout = 0;
    uint16_t maxStartRetr = 0;
    uint16_t chalRetrTimeout = 0;
    uint16_t maxChalRetr = 0;
    uint16_t locRegRetrTimeout = 0;
    uint16_t maxLocRegRetr = 0;
    // Read and kept, used by no step: the Start response carries the previous challenge's key
    // lifetime and an association lives as long as its challenge says.
    uint16_t defSimKeyLifetime = 0;
    uint16_t reauthTime = 0;
    uint16_t defRegLifetime = 0;
    uint16_t regRefrTime = 0;
    uint32_t solicitAddress = 0;  // network order
};

class CProtocolSettings {
  public:
    // Makes the database "Protocol Settings" from the global settings and registers it.
    CProtocolSettings();
    // Unregisters the database and destroys it.
    ~CProtocolSettings();
    CProtocolSettings(const CProtocolSettings&) = delete;
    CProtocolSettings& operator=(const CProtocolSettings&) = delete;

    // Reads every key anew; firstSet chooses the keys ending in "_1", else those in "_2".
    void Load(bool firstSet);
    const ProtocolTimings& Values() const { return values_; }
    TDBASE& Database() { return *database_; }

  private:
    TDBASE* database_;
    ProtocolTimings values_;
};
