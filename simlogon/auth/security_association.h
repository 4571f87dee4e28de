// The keys shared with agents (security associations), their table and the authenticator of
// messages. Used only under the engine lock.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "simlogon/auth/hmac_md5.h"
#include "simlogon/auth/sim_keys.h"
#include "simlogon/auth/timer_list.h"
#include "simlogon/auth/utc_time.h"

constexpr size_t kAssociationKeyRoom = 1024;

struct CSecurityAssociation {
    uint32_t agentAddress = 0;  // network order
    uint32_t spi = 0;
    uint8_t key[kAssociationKeyRoom] = {};
    uint16_t keyLength = 0;
    uint32_t lifetime = 0;  // seconds from creation to expiry
    TimerHandle expiryTimer;
    UtcTime created;

    CSecurityAssociation* next = nullptr;  // in its chain

    ByteView Key() const { return {key, keyLength}; }
    // Seconds of life left at now; 0 once it has expired.
    uint32_t RemainingSeconds(const UtcTime& now) const;
};

// 256 chains, chosen by the first octet of the agent's address; records are appended.
class CSecurityAssociationTable {
  public:
    explicit CSecurityAssociationTable(CTimerList& timers) : timers_(timers) {}
    ~CSecurityAssociationTable();
    CSecurityAssociationTable(const CSecurityAssociationTable&) = delete;
    CSecurityAssociationTable& operator=(const CSecurityAssociationTable&) = delete;

    // A record for the agent, in the table at once with SPI 0, created now; null when memory
    // is short.
    CSecurityAssociation* Create(uint32_t agentAddress);
    // The first record with both equal, or null.
    CSecurityAssociation* Find(uint32_t agentAddress, uint32_t spi) const;
    // Starts the record's expiry timer, which deletes it when it fires; false when memory is
    // short (the record then lives until it is deleted otherwise).
    bool StartExpiry(CSecurityAssociation* record, uint32_t lifetimeSeconds);
    // Cancels the record's expiry timer and frees it; nothing when it is not in the table.
    void Delete(CSecurityAssociation* record);
    void DeleteAll();

  private:
    static size_t ChainOf(uint32_t agentAddress);
    void Expire(CSecurityAssociation* record);

    CTimerList& timers_;
    std::array<CSecurityAssociation*, 256> chains_ = {};
};

constexpr size_t kAuthenticatorBytes = 16;

// HMAC-MD5 keyed with the association's key over the covered bytes.
std::optional<Md5Digest> Authenticator(const CSecurityAssociation& association, ByteView covered);
// Whether the 16 bytes at given are the authenticator of covered, compared in constant time.
bool AuthenticatorMatches(const CSecurityAssociation& association, ByteView covered,
                          const uint8_t* given);

// A verified SIM challenge: the association made from it, or none.
struct ChallengeVerdict {
    bool verified = false;                        // the challenge's MAC_RAND is the expected one
    CSecurityAssociation* association = nullptr;  // null when it could not be made
};

struct ChallengeInputs {
    SimResults sim;
    ByteView nonce;           // NONCE_MT
    uint32_t keyLifetime;     // from the challenge
    const uint8_t* macRand;   // the challenge's 16 bytes
    std::string_view imsi;    // the IMSI digits
    uint32_t agentAddress;    // network order
    UtcTime lastSimRunStart;  // when the last SIM run of this challenge was handed over
};

// Returns 0 on success, -1 on failure (the buffer is then left as it was).
using RandomFillFunction = int (*)(uint8_t* buffer, uint16_t length);

// Checks MAC_RAND and, when it verifies, makes the association: a random SPI, the derived key,
// a lifetime of the key lifetime less the time since the last SIM run started (none left: it
// expires at once), and its expiry timer.
ChallengeVerdict VerifyChallengeAndCreateAssociation(const ChallengeInputs& inputs,
                                                     CSecurityAssociationTable& table,
                                                     RandomFillFunction randomFill);
