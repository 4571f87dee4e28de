/*
 * Keeps the keys shared with agents in chained lists and uses them to compute and check message
 * authenticators. The table owns its records: a verified challenge adds one, and its expiry timer,
 * Delete or DeleteAll frees it. The timer callbacks hold plain pointers to the table and the
 * record, so a timer still pending is cancelled before its record is freed, and the timer list
 * must outlive the table.
 */
#include "simlogon/auth/security_association.h"

#include <algorithm>
#include <cstring>
#include <new>

uint32_t CSecurityAssociation::RemainingSeconds(const UtcTime& now) const {
    // Whole seconds, rounded towards zero: with a lifetime of 3600 and 3599.9 seconds gone, age is
    // 3599 and 1 second is left.
    const int64_t age =
        (now.TotalMicroseconds() - created.TotalMicroseconds()) / UtcTime::kMicrosecondsPerSecond;
    return age >= lifetime ? 0 : static_cast<uint32_t>(lifetime - age);
}

CSecurityAssociationTable::~CSecurityAssociationTable() {
    DeleteAll();
}

size_t CSecurityAssociationTable::ChainOf(uint32_t agentAddress) {
    // The address is in network order: its first byte in memory is the first octet.
    uint8_t octets[4];
    std::memcpy(octets, &agentAddress, sizeof(octets));
    return octets[0];
}

CSecurityAssociation* CSecurityAssociationTable::Create(uint32_t agentAddress) {
    CSecurityAssociation* record = new (std::nothrow) CSecurityAssociation;
    if (!record)
        return nullptr;
    record->agentAddress = agentAddress;
    record->created = UtcTime::Now();
    CSecurityAssociation** link = &chains_[ChainOf(agentAddress)];
    // Appending keeps the oldest record first, so Find returns the earlier of two with the same
    // address and SPI.
    while (*link)
        link = &(*link)->next;
    *link = record;
    return record;
}

CSecurityAssociation* CSecurityAssociationTable::Find(uint32_t agentAddress, uint32_t spi) const {
    for (CSecurityAssociation* record = chains_[ChainOf(agentAddress)]; record;
         record = record->next) {
        if (record->agentAddress == agentAddress && record->spi == spi)
            return record;
    }
    return nullptr;
}

bool CSecurityAssociationTable::StartExpiry(CSecurityAssociation* record,
                                            uint32_t lifetimeSeconds) {
    // A second call replaces the first timer instead of leaving two for one record. The handle is
    // cleared so that a failed start leaves one that matches nothing.
    timers_.Cancel(record->expiryTimer);
    record->expiryTimer = {};
    // The product is 64 bits wide because a 32-bit count of milliseconds would overflow beyond
    // 4294967 seconds.
    return timers_.Start(
               [this](void* argument) { Expire(static_cast<CSecurityAssociation*>(argument)); },
               uint64_t{lifetimeSeconds} * 1000, record, &record->expiryTimer) == 0;
}

void CSecurityAssociationTable::Expire(CSecurityAssociation* record) {
    // Its timer has run: there is nothing left to cancel.
    record->expiryTimer = {};
    Delete(record);
}

void CSecurityAssociationTable::Delete(CSecurityAssociation* record) {
    if (!record)
        return;
    // The record's own address picks the chain, so the pointer must still be readable and the
    // address unchanged since Create.
    for (CSecurityAssociation** link = &chains_[ChainOf(record->agentAddress)]; *link;
         link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            timers_.Cancel(record->expiryTimer);
            delete record;
            return;
        }
    }
}

void CSecurityAssociationTable::DeleteAll() {
    for (CSecurityAssociation*& chain : chains_) {
        while (chain) {
            CSecurityAssociation* record = chain;
            // The head moves on before the record is freed, because next lies inside it.
            chain = record->next;
            timers_.Cancel(record->expiryTimer);
            delete record;
        }
    }
}

std::optional<Md5Digest> Authenticator(const CSecurityAssociation& association, ByteView covered) {
    return HmacMd5(association.Key(), {covered});
}

bool AuthenticatorMatches(const CSecurityAssociation& association, ByteView covered,
                          const uint8_t* given) {
    const std::optional<Md5Digest> expected = Authenticator(association, covered);
    return expected && SameDigest(expected->data(), given);
}

ChallengeVerdict VerifyChallengeAndCreateAssociation(const ChallengeInputs& inputs,
                                                     CSecurityAssociationTable& table,
                                                     RandomFillFunction randomFill) {
    const std::optional<Md5Digest> expected =
        ExpectedMacRand(inputs.sim, inputs.nonce, inputs.keyLifetime);
    if (!expected || !SameDigest(expected->data(), inputs.macRand))
        return {};
    ChallengeVerdict verdict{.verified = true};
    const std::vector<uint8_t> packedImsi = PackImsi(inputs.imsi);
    // The key is derived before Create, so a failed HMAC leaves no half-made record in the table.
    // The verdict then stays verified but has no association.
    const std::optional<Md5Digest> key = AssociationKey(inputs.sim, packedImsi, inputs.nonce);
    if (!key)
        return verdict;
    CSecurityAssociation* record = table.Create(inputs.agentAddress);
    if (!record)
        return verdict;
    uint8_t spi[4] = {};
    randomFill(spi, sizeof(spi));
    std::memcpy(&record->spi, spi, sizeof(spi));
    std::copy(key->begin(), key->end(), record->key);
    record->keyLength = static_cast<uint16_t>(key->size());
    // A clock set back since the SIM run gives a negative difference, which counts as 0. With a
    // key lifetime of 3600 and a run started 5 seconds before creation, the record gets 3595.
    const int64_t sinceSimRun = std::max<int64_t>(
        0, (record->created.TotalMicroseconds() - inputs.lastSimRunStart.TotalMicroseconds()) /
               UtcTime::kMicrosecondsPerSecond);
    record->lifetime = sinceSimRun >= inputs.keyLifetime
                           ? 0
                           : static_cast<uint32_t>(inputs.keyLifetime - sinceSimRun);
    // A lifetime of 0 starts a timer that is due at once, but it fires only from the list's
    // RunDue, so the record still exists when the verdict is returned.
    table.StartExpiry(record, record->lifetime);
    verdict.association = record;
    return verdict;
}
