/*
 * Runs the client side of a SIM sign-on to an agent as a state machine fed by caller requests,
 * datagrams, SIM worker results and timers. The usual path is solicitation, advertisement,
 * identity, start, one SIM run per RAND and challenge response, followed by a registration request
 * if the agent asks for resynchronisation. Progress lives in r_, where r_.registered tells whether
 * an earlier registration still stands while a new exchange runs. Each handler checks r_.state
 * first, so late input is dropped. Rejections are counted on arrival and acted on later, mostly
 * when a retry timer fires.
 */
#include "simlogon/auth/auth_engine.h"

#include <algorithm>
#include <cstdlib>

#include "simlogon/auth/auth_builders.h"
#include "interface/logon/auth_wire.h"
#include "simlogon/auth/sim_versions.h"

namespace {

// Counts the byte that FailureTextNumber leaves off the end, so at most 15 characters reach the
// number conversion.
constexpr size_t kFailureTextDigitsMost = 16;

bool In(AuthState state, std::initializer_list<AuthState> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// The states a SIM request of the agent is answered in.
bool AwaitsEapRequest(AuthState state) {
    return In(state, {AuthState::IdentitySent, AuthState::StartSent, AuthState::ChallengeSent});
}

// Whole seconds, cut towards zero, and negative when "to" is the earlier time. AcceptRegistration
// relies on that sign.
int64_t SecondsBetween(const UtcTime& from, const UtcTime& to) {
    return (to.TotalMicroseconds() - from.TotalMicroseconds()) / UtcTime::kMicrosecondsPerSecond;
}

}  // namespace

// Reads the decimal number at the start of a failure text. The last byte looked at is left out, so
// "1031" followed by one terminator gives 1031. Text that starts with no number gives 0, as does
// an empty one.
uint32_t FailureTextNumber(std::string_view text) {
    if (text.empty())
        return 0;
    const size_t length = std::min(text.size(), kFailureTextDigitsMost);
    const std::string digits(text.substr(0, length - 1));
    return static_cast<uint32_t>(std::strtol(digits.c_str(), nullptr, 10));
}

// ---- Entries from the caller ----

void CAuthEngine::Reset() {
    s_.events.PostCancelledIfRequested();
    s_.associations.DeleteAll();
    // Must come before the records are replaced: the timer handles live in r_, and the timer
    // service was given their addresses.
    s_.timers.CancelAll();
    // Also forgets the agent address, the SPIs and the registered flag, so nothing of the old
    // session can be used until a new advertisement arrives.
    r_ = Records{};
    SendSolicitation();
    r_.solicitInterval = s_.settings.solicitInterval;
    r_.state = AuthState::Soliciting;
    StartTimerSeconds(AuthTimer::Solicit, r_.solicitInterval);
}

// Acts only while soliciting or with an agent found. In the other states an exchange or a
// registration already exists and the call does nothing.
void CAuthEngine::Connect() {
    if (r_.state == AuthState::Soliciting)
        Post(AUTHEV_NO_AGENT);
    else if (r_.state == AuthState::AgentFound)
        StartAuthentication();
}

void CAuthEngine::Disconnect() {
    if (r_.state == AuthState::Soliciting) {
        Post(AUTHEV_NO_AGENT);
    } else if (r_.state == AuthState::Registered) {
        r_.deregistrationRetries = 0;
        SendDeregistration();
    }
}

// How far the exchange has got decides what cancelling means. Before the challenge response is
// sent, the attempt can simply be dropped. From then on the agent may already hold a registration,
// so it has to be told with a deregistration.
void CAuthEngine::Cancel() {
    switch (r_.state) {
        case AuthState::ReadingIdentity:
        case AuthState::IdentitySent:
        case AuthState::StartSent:
        case AuthState::RunningSim:
            if (!r_.registered) {
                Reset();
                return;
            }
            // A reauthentication was under way, so the earlier registration is kept. Expiry is not
            // in this list and goes on measuring that registration's lifetime.
            for (AuthTimer kind : {AuthTimer::IdentityRetry, AuthTimer::StartRetry,
                                   AuthTimer::SimIdentity, AuthTimer::SimRun, AuthTimer::Refresh})
                CancelTimer(kind);
            EnterRegistered();
            return;
        case AuthState::ChallengeSent:
        case AuthState::Registering:
        case AuthState::Registered:
            break;
        default:
            return;
    }
    // The agent has already refused the request, so there is nothing to deregister.
    if (r_.rejections == 1) {
        ReportRejection();
        FallBack();
        return;
    }
    // No acceptance has arrived, but the deregistration must be authenticated with the new
    // association. The engine therefore takes that association as current, as if the registration
    // had been granted.
    if (r_.state != AuthState::Registered) {
        const CSecurityAssociation* association =
            s_.associations.Find(r_.replies.agentAddress, r_.newSpi);
        if (!association)
            return;
        CancelTimer(AuthTimer::ChallengeRetry);
        CancelTimer(AuthTimer::RegistrationRetry);
        r_.registered = true;
        r_.currentSpi = r_.newSpi;
        r_.registrationTime = UtcTime::Now();
        // With no granted lifetime to go by, the shorter of the advertised limit and the remaining
        // key life is used. A limit of 1800 and 600 seconds of key life give 600.
        r_.grantedLifetime = static_cast<uint16_t>(
            std::min<uint32_t>(r_.lifetimeLimit, association->RemainingSeconds(UtcTime::Now())));
        StartTimerSeconds(AuthTimer::Expiry, r_.grantedLifetime);
    }
    r_.deregistrationRetries = 0;
    SendDeregistration();
}

void CAuthEngine::ConfirmReauthentication(bool yes) {
    if (r_.state != AuthState::ReauthPending)
        return;
    if (yes) {
        // The registered flag and the current SPI stay as they are, so a failed reauthentication
        // falls back to the standing registration.
        StartAuthentication();
    } else if (r_.registered) {
        CancelTimer(AuthTimer::Refresh);  // the registration will lapse
        EnterRegistered();
    } else {
        // Reached when the registration expired while the question was open, or when the agent
        // asked for reauthentication before the first registration was accepted.
        Reset();
    }
}

// ---- Datagrams ----

void CAuthEngine::Receive(CAuthMessage& datagram) {
    const AuthParseResult result = datagram.Parse();
    switch (result) {
        case PARSE_OK:
            if (datagram.Has(AuthPart::Advertisement)) {
                OnAdvertisement(datagram);
            } else if (datagram.Has(AuthPart::ReplyHeader)) {
                // Refreshed for each reply before AcceptReply runs, because the transport's local
                // address may differ from the one seen earlier.
                r_.replies.localAddress = Addresses().client;
                if (AcceptReply(datagram, r_.replies, s_.associations))
                    OnReply(datagram);
            }
            return;
        case PARSE_UNKNOWN_EAP_TYPE:
        case PARSE_UNKNOWN_SIM_SUBTYPE:
        case PARSE_UNSUPPORTED_VERSION:
            OnParseResult(result, datagram);
            return;
        default:
            return;  // dropped
    }
}

// The first suitable advertisement wins. It moves the state out of Soliciting, so later ones are
// ignored until the next Reset.
void CAuthEngine::OnAdvertisement(const CAuthMessage& message) {
    if (r_.state != AuthState::Soliciting || !message.Has(AuthPart::AgentAddress) ||
        !message.AdvertisementLists(kAdvertisedSimLogon))
        return;
    CancelTimer(AuthTimer::Solicit);
    // From here on, requests are sent to this address and associations are looked up under it.
    r_.replies.agentAddress = message.AgentAddressExtension();
    r_.lifetimeLimit = message.AdvertisedLifetimeLimit();
    r_.advertisedValue = message.AdvertisedValue();
    Post(AUTHEV_AGENT_FOUND);
    r_.state = AuthState::AgentFound;
}

void CAuthEngine::OnReply(const CAuthMessage& reply) {
    if (reply.Has(AuthPart::EapExtension))
        OnEapReply(reply);
    else
        OnPlainReply(reply);
}

// The kinds of EAP message are tried from the particular to the general. A known kind that arrives
// in the wrong state returns inside its own branch, so it does not drop through to the Nak at the
// end.
void CAuthEngine::OnEapReply(const CAuthMessage& reply) {
    const uint8_t code = reply.HeaderCode();
    const AuthState state = r_.state;
    if (reply.Has(AuthPart::SimChallengeRequest)) {
        if (state != AuthState::StartSent || code != REPLY_EAP_CONTINUE)
            return;
        CancelTimer(AuthTimer::StartRetry);
        r_.eapIdentifier = reply.EapIdentifier();
        r_.keyLifetime = reply.ChallengeKeyLifetime();
        // The counts start again at zero for each challenge. Results left from an earlier sign-on
        // would otherwise be counted as part of this one.
        r_.kcBytes = r_.sresBytes = 0;
        r_.simRuns = 0;
        const ByteView rands = reply.ChallengeRands();  // one to 20 whole RANDs, by the parse
        std::copy(rands.begin(), rands.end(), r_.rands.begin());
        r_.randBytes = static_cast<uint16_t>(rands.size());
        const ByteView macRand = reply.ChallengeMacRand();
        std::copy(macRand.begin(), macRand.end(), r_.macRand.begin());
        RunSim();
    } else if (reply.Has(AuthPart::SimStartRequest)) {
        if (state != AuthState::IdentitySent || code != REPLY_EAP_CONTINUE)
            return;
        CancelTimer(AuthTimer::IdentityRetry);
        // Zero means that no version in the agent's list can be used.
        const uint8_t version = ChooseSimVersion(reply.StartVersions());
        if (version == 0) {
            Post(AUTHEV_NO_VERSION);
            FallBack();
            return;
        }
        r_.version = version;
        r_.startRetries = 0;
        r_.eapIdentifier = reply.EapIdentifier();
        // True draws a fresh nonce for this exchange.
        SendStart(true);
    } else if (reply.Has(AuthPart::EapSuccess)) {
        if (state != AuthState::ChallengeSent || !reply.Has(AuthPart::Auth))
            return;
        // The agent accepted the challenge response but wants the identification resynchronised,
        // so a separate registration request has to follow before the client is connected.
        if (code == REPLY_RESYNC) {
            FirstRegistration(reply);
        } else if (code == REPLY_ACCEPTED && HasNewAssociation()) {
            r_.currentSpi = r_.newSpi;
            ReportConnected();
            for (AuthTimer kind :
                 {AuthTimer::ChallengeRetry, AuthTimer::Expiry, AuthTimer::Refresh})
                CancelTimer(kind);
            StartTimerSeconds(AuthTimer::Reauthentication, KeyDelay(r_.keyLifetime));
            // Called while the state is still ChallengeSent, so AcceptRegistration starts both the
            // expiry and the refresh timer.
            AcceptRegistration(reply.HeaderLifetime());
            EnterRegistered();
        }
    } else if (reply.Has(AuthPart::EapFailure)) {
        if (code != REPLY_REJECTED ||
            !In(state, {AuthState::IdentitySent, AuthState::StartSent, AuthState::ChallengeSent,
                        AuthState::Deregistering}))
            return;
        // Only counted here. The exchange stays in its state until the retry timer, Cancel or
        // SendDeregistration looks at the count.
        ++r_.rejections;
        // Kept for ReportRejection, which turns it into the number posted with the failure event.
        if (reply.Has(AuthPart::FailureText)) {
            const ByteView text = reply.FailureText();  // at most 256 bytes
            r_.failureText.assign(text.begin(), text.end());
        }
    } else if (reply.Has(AuthPart::NotificationRequest)) {
        if (!AwaitsEapRequest(state))
            return;
        r_.eapIdentifier = reply.EapIdentifier();
        SendUnrecorded(BuildNotificationResponseRequest(Addresses(), r_.eapIdentifier));
    } else if (reply.Has(AuthPart::EapRequest) && AwaitsEapRequest(state)) {
        // Any request that no earlier branch took is refused with a Nak carrying its own
        // identifier.
        r_.eapIdentifier = reply.EapIdentifier();
        SendUnrecorded(BuildNakRequest(Addresses(), r_.eapIdentifier, s_.settings.defRegLifetime));
    }
}

void CAuthEngine::OnPlainReply(const CAuthMessage& reply) {
    if (!reply.Has(AuthPart::Auth))
        return;  // a rejection without it is not counted either
    const AuthState state = r_.state;
    switch (reply.HeaderCode()) {
        case REPLY_REJECTED:
            if (In(state, {AuthState::ChallengeSent, AuthState::Deregistering}))
                ++r_.rejections;
            return;
        case REPLY_RESYNC:
            // Relies on the order in which AuthState lists its states, as do the other comparisons
            // with "<".
            if (state < AuthState::IdentitySent)
                return;
            // Has to come before the request is built again, because the identification is put in
            // at building time.
            Resynchronise(reply);
            if (state == AuthState::Deregistering)
                SendDeregistration();
            else if (SendRegistration(s_.settings.defRegLifetime, r_.currentSpi))
                StartTimerSeconds(AuthTimer::Refresh, s_.settings.locRegRetrTimeout);
            return;
        case REPLY_REAUTH:
            if (!In(state, {AuthState::Registering, AuthState::Registered}))
                return;
            if (state == AuthState::Registering)
                CancelTimer(AuthTimer::RegistrationRetry);
            // Stops the timer from asking the same question again. The answer comes back through
            // ConfirmReauthentication.
            CancelTimer(AuthTimer::Reauthentication);
            r_.state = AuthState::ReauthPending;
            Post(AUTHEV_REAUTH_QUERY);
            return;
        case REPLY_ACCEPTED:
            // Lifetime 0 confirms a deregistration. In any other state it is ignored, so it cannot
            // start timers with a zero lifetime.
            if (reply.HeaderLifetime() == 0) {
                if (state == AuthState::Deregistering)
                    ReportDisconnected();
                return;
            }
            if (state < AuthState::ReadingIdentity)
                return;
            // A refresh of the old registration can be accepted while a reauthentication is
            // running. Its timers are then renewed, but the state and the current SPI change only
            // in the Registering case below.
            CancelTimer(AuthTimer::Refresh);
            CancelTimer(AuthTimer::Expiry);
            AcceptRegistration(reply.HeaderLifetime());
            if (state == AuthState::Registering) {
                r_.currentSpi = r_.newSpi;
                CancelTimer(AuthTimer::RegistrationRetry);
                StartTimerSeconds(AuthTimer::Reauthentication, KeyDelay(r_.keyLifetime));
                ReportConnected();
                EnterRegistered();
            }
            return;
        default:
            return;
    }
}

void CAuthEngine::OnParseResult(AuthParseResult result, const CAuthMessage& message) {
    if (!message.Has(AuthPart::EapRequest))
        return;
    if (result == PARSE_UNKNOWN_EAP_TYPE && !AwaitsEapRequest(r_.state))
        return;
    // Stored first because the answers below repeat the identifier of the request.
    r_.eapIdentifier = message.EapIdentifier();
    switch (result) {
        case PARSE_UNKNOWN_EAP_TYPE:
            SendUnrecorded(
                BuildNakRequest(Addresses(), r_.eapIdentifier, s_.settings.defRegLifetime));
            return;
        case PARSE_UNKNOWN_SIM_SUBTYPE:
            SendUnrecorded(
                BuildBadSubtypeRequest(Addresses(), r_.eapIdentifier, message.EapSimSubtype()));
            return;
        default:
            SendUnrecorded(BuildBadVersionRequest(Addresses(), r_.eapIdentifier));
            return;
    }
}

// ---- The SIM worker's results ----

void CAuthEngine::IdentityResult(std::string_view digits, std::string_view realm) {
    // A result that comes after the SIM timeout or a cancel finds another state and is dropped.
    if (r_.state != AuthState::ReadingIdentity)
        return;
    CancelTimer(AuthTimer::SimIdentity);
    r_.identityRetries = 0;
    r_.imsi.assign(digits.substr(0, kMostImsiDigits));
    // The 2 stands for the leading "0" and the "@". With 15 digits and a 20-byte realm the
    // identity takes 37 bytes.
    if (r_.imsi.size() + realm.size() + 2 > kMostIdentityBytes) {
        // Too long to be sent: reported as a request that could not be built.
        Post(AUTHEV_FAILED, AUTHFAIL_NO_ANSWER);
        FallBack();
        return;
    }
    r_.identity = "0" + r_.imsi + "@" + std::string(realm);
    SendIdentity();
}

void CAuthEngine::IdentityFailure() {
    if (r_.state != AuthState::ReadingIdentity)
        return;
    CancelTimer(AuthTimer::SimIdentity);
    Post(AUTHEV_FAILED, AUTHFAIL_SIM);
    FallBack();
}

// Collects one SIM run's result and either starts the next run or, after the last RAND, verifies
// the whole challenge. Sizes are checked first because the copies write a fixed amount at a place
// computed from the index.
void CAuthEngine::GsmResult(uint32_t index, ByteView kc, ByteView sres) {
    if (r_.state != AuthState::RunningSim || index >= kMostTriplets || kc.size() != kKcBytes ||
        sres.size() != kSresBytes)
        return;
    CancelTimer(AuthTimer::SimRun);
    std::copy(kc.begin(), kc.end(), r_.kcs.begin() + index * kKcBytes);
    std::copy(sres.begin(), sres.end(), r_.sres.begin() + index * kSresBytes);
    r_.kcBytes = static_cast<uint16_t>(r_.kcBytes + kKcBytes);
    r_.sresBytes = static_cast<uint16_t>(r_.sresBytes + kSresBytes);
    // With three RANDs, the results of runs 1 and 2 each start another run, and the result of run
    // 3 goes on to the verification.
    if (r_.simRuns * kRandBytes < r_.randBytes) {
        RunSim();
        return;
    }
    // The inputs refer to buffers in r_ rather than holding copies, so r_ must not be reset before
    // the verification returns.
    const ChallengeInputs inputs{
        .sim = {{r_.rands.data(), r_.randBytes},
                {r_.kcs.data(), r_.kcBytes},
                {r_.sres.data(), r_.sresBytes}},
        .nonce = r_.nonce,
        .keyLifetime = r_.keyLifetime,
        .macRand = r_.macRand.data(),
        .imsi = r_.imsi,
        .agentAddress = r_.replies.agentAddress,
        .lastSimRunStart = r_.simRunStart,
    };
    // The agent proves itself here: the challenge response is sent only if the verification
    // succeeds.
    const ChallengeVerdict verdict =
        VerifyChallengeAndCreateAssociation(inputs, s_.associations, s_.randomFill);
    if (!verdict.verified) {
        Post(AUTHEV_FAILED, AUTHFAIL_AUTH);
        FallBack();
        return;
    }
    // Without a record the challenge response finds no association and reports it.
    r_.newSpi = verdict.association ? verdict.association->spi : 0;
    r_.challengeRetries = 0;
    SendChallengeResponse();
}

void CAuthEngine::GsmFailure(uint32_t /*index*/) {
    if (r_.state != AuthState::RunningSim)
        return;
    CancelTimer(AuthTimer::SimRun);
    Post(AUTHEV_FAILED, AUTHFAIL_SIM);
    FallBack();
}

// ---- Timers ----

void CAuthEngine::OnTimer(AuthTimer kind) {
    const ProtocolTimings& settings = s_.settings;
    const AuthState state = r_.state;
    switch (kind) {
        case AuthTimer::Solicit:
            if (state != AuthState::Soliciting)
                return;
            SendSolicitation();
            // Doubles the wait up to the limit. Starting at 2 with a limit of 5, the waits are 2,
            // 4, 5, 5.
            r_.solicitInterval =
                std::min<uint32_t>(2 * r_.solicitInterval, settings.maxSolicitInterval);
            StartTimerSeconds(AuthTimer::Solicit, r_.solicitInterval);
            return;
        case AuthTimer::SimIdentity:
        case AuthTimer::SimRun:
            if (state !=
                (kind == AuthTimer::SimRun ? AuthState::RunningSim : AuthState::ReadingIdentity))
                return;
            Post(AUTHEV_FAILED, AUTHFAIL_SIM);
            FallBack();
            return;
        case AuthTimer::IdentityRetry:
            if (state == AuthState::IdentitySent)
                RetryOrGiveUp(r_.identityRetries, settings.maxIdRetr, &CAuthEngine::SendIdentity);
            return;
        case AuthTimer::StartRetry:
            if (state == AuthState::StartSent)
                RetryOrGiveUp(r_.startRetries, settings.maxStartRetr, &CAuthEngine::SendStartAgain);
            return;
        case AuthTimer::ChallengeRetry:
            if (state != AuthState::ChallengeSent)
                return;
            if (r_.rejections == 1) {
                ReportRejection();
                FallBack();
            } else if (r_.challengeRetries < settings.maxChalRetr) {
                ++r_.challengeRetries;
                SendChallengeResponse();
            } else {
                // Silence after the last retry counts as success here, unlike in the identity and
                // start phases, because the challenge was verified and an association was made
                // from it.
                TakeAsRegistered();
            }
            return;
        case AuthTimer::RegistrationRetry:
            if (state != AuthState::Registering)
                return;
            if (r_.registrationRetries < settings.maxLocRegRetr) {
                ++r_.registrationRetries;
                // Uses the new SPI, since the current one is replaced only once the registration
                // is accepted or taken as accepted.
                if (SendRegistration(settings.defRegLifetime, r_.newSpi))
                    StartTimerSeconds(AuthTimer::RegistrationRetry, settings.locRegRetrTimeout);
            } else {
                TakeAsRegistered();
            }
            return;
        case AuthTimer::Refresh:
            // Registering and Deregistering have retry timers of their own. In the remaining
            // states from ReadingIdentity on, the old registration is kept alive even during a
            // reauthentication.
            if (state < AuthState::ReadingIdentity || state == AuthState::Registering ||
                state == AuthState::Deregistering)
                return;
            // Rearmed with the short retry time. An accepting reply cancels it and sets the long
            // refresh delay instead.
            if (SendRegistration(settings.defRegLifetime, r_.currentSpi))
                StartTimerSeconds(AuthTimer::Refresh, settings.locRegRetrTimeout);
            return;
        case AuthTimer::Reauthentication:
            if (state != AuthState::Registered)
                return;
            r_.state = AuthState::ReauthPending;
            Post(AUTHEV_REAUTH_QUERY);
            return;
        case AuthTimer::Expiry:
            Post(AUTHEV_EXPIRED);
            // Cleared in every state. An exchange still under way is left to finish, but if it
            // fails, FallBack now resets instead of returning to Registered.
            r_.registered = false;
            // The lapse has the same outcome as the deregistration being waited for, so it is
            // reported as a disconnect.
            if (state == AuthState::Deregistering) {
                Post(AUTHEV_PROGRESS, 100);
                Post(AUTHEV_DISCONNECTED);
            }
            if (state == AuthState::Registered || state == AuthState::Deregistering)
                Reset();
            return;
        case AuthTimer::DeregistrationRetry:
            if (state != AuthState::Deregistering)
                return;
            // A refused deregistration is treated as the end of the connection, not as a failure.
            if (r_.rejections == 1) {
                ReportDisconnected();
            } else if (r_.deregistrationRetries < settings.maxLocRegRetr) {
                ++r_.deregistrationRetries;
                SendDeregistration();
            } else {
                AskStayConnected();
            }
            return;
    }
}

// ---- Common steps ----

void CAuthEngine::FallBack() {
    if (r_.registered)
        EnterRegistered();
    else
        Reset();
}

// Changes only the state and the flag. Callers set the SPI and the timers themselves.
void CAuthEngine::EnterRegistered() {
    s_.events.PostCancelledIfRequested();
    r_.state = AuthState::Registered;
    r_.registered = true;
}

void CAuthEngine::ReportConnected() {
    Post(AUTHEV_PROGRESS, 100);
    Post(AUTHEV_CONNECTED);
}

void CAuthEngine::ReportDisconnected() {
    Post(AUTHEV_PROGRESS, 100);
    Post(AUTHEV_DISCONNECTED);
    r_.registered = false;
    Reset();
}

void CAuthEngine::ReportRejection() {
    Post(AUTHEV_FAILED, FailureTextNumber(r_.failureText));
}

void CAuthEngine::StartAuthentication() {
    Post(AUTHEV_AUTH_STARTED);
    // Set before the job is queued, because IdentityResult drops results that arrive in any other
    // state.
    r_.state = AuthState::ReadingIdentity;
    s_.simJobs.QueueIdentity();
    StartTimerSeconds(AuthTimer::SimIdentity, s_.settings.simTimeout);
}

void CAuthEngine::SendIdentity() {
    Post(AUTHEV_PROGRESS, 20);
    if (!RecordAndSend(BuildIdentityRequest(Addresses(), r_.identity), Recorded::EapPhase))
        return;
    r_.state = AuthState::IdentitySent;
    // The count belongs to the latest request. RetryOrGiveUp looks at it before sending again, so
    // a rejection is not lost by clearing it here.
    r_.rejections = 0;
    StartTimerSeconds(AuthTimer::IdentityRetry, s_.settings.idRetrTimeout);
}

void CAuthEngine::SendStart(bool first) {
    Post(AUTHEV_PROGRESS, 40);
    // A resend passes false and keeps the nonce already sent. The challenge is verified against
    // r_.nonce, so a new value would not fit an answer to the earlier message.
    if (first)
        s_.randomFill(r_.nonce.data(), static_cast<uint16_t>(r_.nonce.size()));
    if (!RecordAndSend(BuildStartResponseRequest(Addresses(), r_.eapIdentifier, r_.version,
                                                 r_.keyLifetime, r_.nonce),
                       Recorded::EapPhase))
        return;
    r_.state = AuthState::StartSent;
    r_.rejections = 0;
    StartTimerSeconds(AuthTimer::StartRetry, s_.settings.startRetrTimeout);
}

// Hands one RAND to the SIM worker. GsmResult calls it again until all of them have been run.
void CAuthEngine::RunSim() {
    Post(AUTHEV_PROGRESS, 60);
    r_.state = AuthState::RunningSim;
    ++r_.simRuns;
    // Overwritten by each run, so the verification sees the start of the last one.
    r_.simRunStart = UtcTime::Now();
    const uint32_t index = r_.simRuns - 1u;
    s_.simJobs.QueueGsm(index, ByteView(r_.rands.data() + index * kRandBytes, kRandBytes));
    StartTimerSeconds(AuthTimer::SimRun, s_.settings.simTimeout);
}

void CAuthEngine::SendChallengeResponse() {
    Post(AUTHEV_PROGRESS, 80);
    const ChallengeAnswer answer{
        .eapIdentifier = r_.eapIdentifier,
        .version = r_.version,
        .lifetime = s_.settings.defRegLifetime,
        .sim = {{r_.rands.data(), r_.randBytes},
                {r_.kcs.data(), r_.kcBytes},
                {r_.sres.data(), r_.sresBytes}},
        .imsi = r_.imsi,
        .nonce = r_.nonce,
        .newSpi = r_.newSpi,
    };
    auto request = BuildChallengeResponseRequest(Addresses(), answer, s_.associations);
    if (!request) {
        Post(AUTHEV_FAILED, AUTHFAIL_NO_ANSWER);
        // Resets rather than falling back, so a registration that was still standing is dropped as
        // well.
        Reset();
        return;
    }
    // The result needs no check, since the request is known to exist.
    RecordAndSend(std::move(request), Recorded::EapPhase);
    r_.state = AuthState::ChallengeSent;
    r_.rejections = 0;
    StartTimerSeconds(AuthTimer::ChallengeRetry, s_.settings.chalRetrTimeout);
}

bool CAuthEngine::SendRegistration(uint16_t lifetime, uint32_t spi) {
    return RecordAndSend(BuildRegistrationRequest(Addresses(), lifetime, spi, s_.associations),
                         Recorded::Registration);
}

// Serves both the first attempt and the retries; callers that begin a new deregistration clear the
// retry count first. The expiry timer is left running, so the attempt ends at the latest when the
// registration lapses.
void CAuthEngine::SendDeregistration() {
    Post(AUTHEV_DISCONNECTING);
    Post(AUTHEV_PROGRESS, 40);
    // A refresh or a reauthentication question must not come in between while the registration is
    // being given up.
    CancelTimer(AuthTimer::Refresh);
    CancelTimer(AuthTimer::Reauthentication);
    if (r_.rejections == 1) {
        ReportDisconnected();
        return;
    }
    if (r_.state == AuthState::ChallengeSent)
        r_.currentSpi = r_.newSpi;
    if (!SendRegistration(0, r_.currentSpi))
        return;
    r_.state = AuthState::Deregistering;
    StartTimerSeconds(AuthTimer::DeregistrationRetry, s_.settings.locRegRetrTimeout);
}

void CAuthEngine::TakeAsRegistered() {
    if (!HasNewAssociation())
        return;
    r_.currentSpi = r_.newSpi;
    r_.registered = true;
    StartTimerSeconds(AuthTimer::Reauthentication, KeyDelay(r_.keyLifetime));
    r_.registrationTime = UtcTime::Now();
    // No reply named a lifetime, so the one asked for is assumed and counted from now.
    r_.grantedLifetime = s_.settings.defRegLifetime;
    StartTimerSeconds(AuthTimer::Refresh, RefreshDelay(r_.grantedLifetime));
    StartTimerSeconds(AuthTimer::Expiry, r_.grantedLifetime);
    ReportConnected();
    EnterRegistered();
}

void CAuthEngine::AcceptRegistration(uint16_t lifetime) {
    const UtcTime now = UtcTime::Now();
    r_.registrationTime = now;
    // The agent's lifetime is counted from when the request was sent, not from when the reply
    // came. The difference is negative: 1800 granted after a 3-second round trip leaves 1797.
    r_.grantedLifetime = static_cast<uint16_t>(lifetime + SecondsBetween(now, r_.sendTime));
    StartTimerSeconds(AuthTimer::Expiry, r_.grantedLifetime);
    if (r_.state != AuthState::Deregistering)
        StartTimerSeconds(AuthTimer::Refresh, RefreshDelay(r_.grantedLifetime));
}

void CAuthEngine::FirstRegistration(const CAuthMessage& reply) {
    CancelTimer(AuthTimer::ChallengeRetry);
    Resynchronise(reply);
    if (!SendRegistration(s_.settings.defRegLifetime, r_.newSpi))
        return;
    // The challenge phase is over, so the registration request gets its own full set of retries.
    r_.registrationRetries = 0;
    StartTimerSeconds(AuthTimer::RegistrationRetry, s_.settings.locRegRetrTimeout);
    r_.state = AuthState::Registering;
}

// The counter lives in r_, which FallBack may clear, so it is not touched after that call. A limit
// of 2 allows the first message and two resends; the next timeout reports the failure.
void CAuthEngine::RetryOrGiveUp(uint32_t& counter, uint16_t limit, void (CAuthEngine::*resend)()) {
    if (r_.rejections == 1) {
        ReportRejection();
        FallBack();
    } else if (counter < limit) {
        ++counter;
        (this->*resend)();
    } else {
        Post(AUTHEV_FAILED, AUTHFAIL_NO_ANSWER);
        FallBack();
    }
}

void CAuthEngine::AskStayConnected() {
    Post(AUTHEV_FAILED, AUTHFAIL_NO_ANSWER);
    const bool stay = s_.stayConnected.WaitForAnswer();
    // Timers that fell due during the wait run now. If the registration expired meanwhile, this
    // resets the engine, which is why the flag is checked next.
    s_.timers.RunDue();
    if (!r_.registered)
        return;
    if (!stay) {
        r_.registered = false;
        Reset();
        return;
    }
    CSecurityAssociation* association =
        s_.associations.Find(r_.replies.agentAddress, r_.currentSpi);
    if (!association)
        return;
    const UtcTime now = UtcTime::Now();
    const uint32_t keyLeft = association->RemainingSeconds(now);
    const int64_t registrationLeft =
        std::max<int64_t>(0, r_.grantedLifetime - SecondsBetween(r_.registrationTime, now));
    // Leaves "before" seconds of margin, but at most about half the time. With 100 seconds left, a
    // margin of 20 gives 80 and a margin of 60 gives 50.
    const auto lessOrHalf = [](int64_t left, uint32_t before) {
        return before > left / 2 ? left / 2 : left - before;
    };
    // SendDeregistration cancelled these two timers, so they are set again from the time that
    // remains, not from the full lifetimes.
    StartTimerSeconds(AuthTimer::Reauthentication, lessOrHalf(keyLeft, s_.settings.reauthTime));
    StartTimerSeconds(AuthTimer::Refresh, lessOrHalf(registrationLeft, s_.settings.regRefrTime));
    // Normally still running from before the deregistration, in which case it keeps its original
    // end.
    if (!TimerPending(AuthTimer::Expiry))
        StartTimerSeconds(AuthTimer::Expiry, registrationLeft);
    if (!s_.timers.IsPending(association->expiryTimer))
        s_.associations.StartExpiry(association, keyLeft);
    EnterRegistered();
}

void CAuthEngine::SendSolicitation() {
    SendUnrecorded(BuildSolicitation());
}

// ---- Sending ----

bool CAuthEngine::RecordAndSend(std::unique_ptr<CAuthMessage> request, Recorded kind) {
    if (!request)
        return false;
    const Identification id = request->HeaderIdentification();
    (kind == Recorded::EapPhase ? r_.replies.lastEapRequest : r_.replies.lastRegistration) = id;
    r_.sendTime = UtcTime::Now();
    Send(*request, r_.replies.agentAddress);
    return true;
}

// Sends without storing the identification, so the last recorded request stays the one that
// replies are matched against. Solicitations go to the configured address, as no agent is known
// yet.
void CAuthEngine::SendUnrecorded(std::unique_ptr<CAuthMessage> message) {
    if (!message)
        return;
    const bool solicitation = message->Has(AuthPart::Solicitation);
    Send(*message, solicitation ? s_.settings.solicitAddress : r_.replies.agentAddress);
}

// Without a transport the message is dropped silently. Callers still treat it as sent, and their
// retry timers run as usual.
void CAuthEngine::Send(const CAuthMessage& message, uint32_t destination) {
    if (transport_)
        transport_->Send(message.Bytes(), static_cast<int>(message.Size()), destination,
                         kAgentPort);
}

RequestAddresses CAuthEngine::Addresses() const {
    return {transport_ ? transport_->LocalAddress() : 0u, r_.replies.agentAddress};
}

bool CAuthEngine::HasNewAssociation() const {
    return s_.associations.Find(r_.replies.agentAddress, r_.newSpi) != nullptr;
}

// There is at most one timer of each kind, so starting one again replaces the pending one. The
// callback holds a plain pointer to the engine, which must outlive the pending timer.
void CAuthEngine::StartTimer(AuthTimer kind, uint64_t delayMs) {
    TimerHandle& handle = r_.timers[static_cast<size_t>(kind)];
    s_.timers.Cancel(handle);
    s_.timers.Start([this, kind](void*) { OnTimer(kind); }, delayMs, nullptr, &handle);
}

// Refreshes regRefrTime seconds before the end, but not before half the lifetime has passed. With
// a margin of 300, a grant of 1800 gives 1500 and a grant of 100 gives 50.
uint32_t CAuthEngine::RefreshDelay(uint32_t granted) const {
    return granted - std::min<uint32_t>(s_.settings.regRefrTime, granted / 2);
}

// The same rule for the key, with reauthTime as the margin, so that a new sign-on can be made
// before the key runs out.
uint32_t CAuthEngine::KeyDelay(uint32_t keyLifetime) const {
    return keyLifetime - std::min<uint32_t>(s_.settings.reauthTime, keyLifetime / 2);
}
