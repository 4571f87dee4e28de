// Which parsed replies the engine acts on, and the resynchronisation of the clock offset.
#pragma once

#include <cstdint>

#include "simlogon/auth/auth_message.h"
#include "simlogon/auth/identification.h"
#include "simlogon/auth/security_association.h"

// The engine's records a reply is checked against.
struct ReplyRecords {
    uint32_t localAddress = 0;  // network order
    uint32_t agentAddress = 0;  // network order
    Identification lastEapRequest;
    Identification lastRegistration;
    Identification lastAccepted;
    bool replySeen = false;  // a reply was accepted since the engine was reset
};

// A reply to act on: it names our addresses, answers the outstanding request of its kind (a
// rejection either), is not the reply accepted last, and any authenticator it carries verifies.
// Only a reply that passes every check becomes the last accepted one, so a forged copy cannot
// make the agent's own reply look like a replay.
bool AcceptReply(const CAuthMessage& reply, ReplyRecords& records,
                 const CSecurityAssociationTable& associations);

// Adopts the agent's time word of the reply: requests built afterwards carry the agent's time.
void Resynchronise(const CAuthMessage& reply);
