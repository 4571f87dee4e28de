/*
 * Decides whether a parsed reply may be acted on by comparing it with the requests noted in
 * ReplyRecords. AcceptReply runs its checks in order and writes to the records only after the last
 * one has passed, so a refused reply leaves them untouched.
 */
#include "simlogon/auth/reply_acceptance.h"

#include "interface/logon/auth_wire.h"

namespace {

bool AnswersOutstandingRequest(const CAuthMessage& reply, const ReplyRecords& records) {
    // Only the fraction word ties a reply to its request. With 7 noted for the EAP request and 9
    // for the registration, a reply carrying 9 passes as a registration reply or a rejection, but
    // fails when it has an EAP extension and is no rejection.
    const uint32_t fraction = reply.HeaderIdentification().fraction;
    const bool eapPhase = fraction == records.lastEapRequest.fraction;
    const bool registration = fraction == records.lastRegistration.fraction;
    if (reply.HeaderCode() == REPLY_REJECTED)
        return eapPhase || registration;
    return reply.Has(AuthPart::EapExtension) ? eapPhase : registration;
}

bool AuthenticatorVerifies(const CAuthMessage& reply, const ReplyRecords& records,
                           const CSecurityAssociationTable& associations) {
    if (!reply.Has(AuthPart::Auth))
        return true;
    const CSecurityAssociation* association =
        associations.Find(records.agentAddress, reply.AuthSpi());
    return association &&
           AuthenticatorMatches(*association, reply.AuthCovered(), reply.Authenticator().data());
}

}  // namespace

bool AcceptReply(const CAuthMessage& reply, ReplyRecords& records,
                 const CSecurityAssociationTable& associations) {
    if (!reply.Has(AuthPart::ReplyHeader))
        return false;
    if (reply.HeaderClientAddress() != records.localAddress ||
        reply.HeaderAgentAddress() != records.agentAddress)
        return false;
    if (!AnswersOutstandingRequest(reply, records))
        return false;
    const Identification id = reply.HeaderIdentification();
    // Without replySeen, the initial lastAccepted would count as a reply already taken.
    if (records.replySeen && id.fraction == records.lastAccepted.fraction)
        return false;
    if (!AuthenticatorVerifies(reply, records, associations))
        return false;
    records.lastAccepted = id;
    records.replySeen = true;
    return true;
}

void Resynchronise(const CAuthMessage& reply) {
    AdoptAgentTime(reply.HeaderIdentification().time);
}
