// Datagrams from the agent: parsed in a buffer of their own size, so that any read beyond the
// datagram is seen; every part a well-formed one shows is read, and a reply goes on through
// AcceptReply with records and a key that match it, so that the authenticator is checked too.
#include <algorithm>

#include "simlogon/auth/auth_message.h"
#include "interface/logon/auth_wire.h"
#include "simlogon/auth/reply_acceptance.h"
#include "simlogon/auth/sim_keys.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/simlogon/auth_wire_bytes.h"

namespace {

using namespace wire;

const uint32_t kClient = Address(10, 36, 0, 1);
const uint32_t kAgent = Address(10, 36, 0, 254);

// Reads each part only after Has() reports it, which is the condition for calling its accessors.
// The calls whose results are dropped are there for their reads alone.
void ReadParts(const CAuthMessage& m) {
    if (m.Has(AuthPart::Advertisement)) {
        m.AdvertisementLists(kAdvertisedSimLogon);
        m.AdvertisedLifetimeLimit();
    }
    if (m.Has(AuthPart::AgentAddress))
        m.AgentAddressExtension();
    if (m.Has(AuthPart::SimStartRequest))
        FuzzCheck(m.StartVersions().size() + 7 <= m.Size(), "versions inside the datagram");
    if (m.Has(AuthPart::SimChallengeRequest)) {
        const ByteView rands = m.ChallengeRands();
        // A challenge with no RANDs, with a partial one or with more than kMostTriplets must have
        // been refused by Parse(), since the engine keeps room for no more than that.
        FuzzCheck(!rands.empty() && rands.size() % kRandBytes == 0 &&
                      rands.size() <= kMostTriplets * kRandBytes,
                  "whole RANDs that fit the engine's room");
        m.ChallengeKeyLifetime();
    }
    if (m.Has(AuthPart::FailureText))
        FuzzCheck(m.FailureText().size() <= kFailureTextMost, "failure text kept to 256 bytes");
    if (m.Has(AuthPart::Auth))
        FuzzCheck(m.AuthCovered().size() + kAuthenticatorBytes <= m.Size(),
                  "authenticator inside the datagram");
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const Bytes reply = Reply(10, 60, kClient, kAgent, 3208988800u, 500000);
    Bytes agent;
    Raw32(agent, kAgent);
    Bytes auth;
    Be32(auth, 0x1234);
    // Four bytes of SPI and 16 of filler make the 20 bytes of an authentication extension's body.
    auth.resize(20, 0xEE);
    return {
        Advertisement({1}, 600) + Extension(0x8001, agent),
        reply + Extension(2, StartRequest(1, {2, 1})),
        reply + Extension(2, ChallengeRequest(2, 1, 3600, Bytes(16, 1), Bytes(48, 2))) +
            Extension(1, auth),
        reply + Extension(2, Eap(4, 3, {})) + Extension(0x8000, TextBytes("1234")),
        reply + Extension(2, Eap(3, 3, {})) + Extension(0x9000, {1}) + Extension(1, auth),
        reply + Extension(2, Eap(1, 4, TextBytes("\2note"))),
        reply + Extension(2, Eap(1, 5, {18, 7})),
        Reply(1, 60, kClient, kAgent, 1, 2) + Extension(1, auth),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A datagram larger than the receive buffer is skipped, as is one for which no message could
    // be made.
    auto message = CAuthMessage::Make(static_cast<uint32_t>(size));
    if (!message || size > kReceiveBufferBytes)
        return 0;
    std::copy(data, data + size, message->Bytes());
    message->SetReceived(static_cast<uint32_t>(size), kAgent, kAgentPort);
    const AuthParseResult result = message->Parse();
    FuzzCheck(result >= PARSE_OK && result <= PARSE_MISPLACED_EXTENSION, "a known result");
    // What the answers to results 5 to 7 take from the request.
    if (result >= PARSE_UNKNOWN_EAP_TYPE && result <= PARSE_UNSUPPORTED_VERSION)
        message->EapIdentifier();
    if (result == PARSE_UNKNOWN_SIM_SUBTYPE)
        message->EapSimSubtype();
    if (result != PARSE_OK)
        return 0;
    ReadParts(*message);
    // An advertisement carries no reply header, so there is nothing in it for AcceptReply to
    // match.
    if (!message->Has(AuthPart::ReplyHeader))
        return 0;

    CTimerList timers;
    CSecurityAssociationTable table(timers);
    CSecurityAssociation* key = table.Create(message->HeaderAgentAddress());
    // The association takes its agent address and SPI from the datagram itself, so the lookup
    // finds a key for whatever SPI the input names. Without an authentication part the SPI is 0.
    key->spi = message->Has(AuthPart::Auth) ? message->AuthSpi() : 0;
    key->keyLength = 16;
    ReplyRecords records;
    records.localAddress = message->HeaderClientAddress();
    records.agentAddress = message->HeaderAgentAddress();
    // Both identifications are taken from the reply, so it matches whichever of the two requests
    // it is held against. With fixed values almost every input would stop at this comparison and
    // the later checks would hardly run.
    records.lastEapRequest = records.lastRegistration = message->HeaderIdentification();
    const bool accepted = AcceptReply(*message, records, table);
    FuzzCheck(accepted == records.replySeen, "only an accepted reply is recorded");
    // The same message and records go in a second time. It must be refused whether the first call
    // accepted it, as replySeen is now set, or refused it.
    FuzzCheck(!AcceptReply(*message, records, table), "a reply is acted on once");
    return 0;
}
