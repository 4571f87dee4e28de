/*
 * Runs a UDP agent on its own thread that plays the network side of a logon for tests. Run
 * receives a datagram, Handle sorts it, Answer and its helpers choose a reply from the client's
 * session, and Send passes it through the test's hook. Sessions and the behaviour_ snapshot are
 * used by that thread alone; the options, the list of heard requests and the last reply are shared
 * with test threads under mutex_. A logon goes Identity, Start, Challenge, then registrations
 * signed with the key the Challenge step stored.
 */
#include "emulator/agent/network_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace emulator::agent {
namespace {

constexpr size_t kMostDatagram = 65535;

std::string_view Text(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// "0", the IMSI digits, "@", the realm: the digits, or none.
std::optional<std::string_view> ImsiOfIdentity(std::string_view identity) {
    // For "0123@x" the "@" is at 4, so the result is the 3 characters from index 1, "123". An "@"
    // before index 2 would leave no digits. The characters themselves are not checked; a wrong one
    // simply matches no subscriber.
    const size_t at = identity.find('@');
    if (identity.empty() || identity[0] != '0' || at == std::string_view::npos || at < 2)
        return std::nullopt;
    return identity.substr(1, at - 1);
}

}  // namespace

// Does everything that can fail before the object exists, so a NetworkAgent always has a bound
// socket and a stop event. On failure it closes what it opened, fills error and returns null.
std::unique_ptr<NetworkAgent> NetworkAgent::Start(AgentOptions options, std::string& error) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options.port);
    if (inet_pton(AF_INET, options.address.c_str(), &address.sin_addr) != 1) {
        error = "not an IPv4 address: " + options.address;
        return nullptr;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // IP_PKTINFO makes each datagram carry the local address it reached, which Run needs when the
    // socket is bound to the wildcard address.
    if (fd < 0 || setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot bind " + options.address + ":" + std::to_string(options.port) + ": " +
                std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    const int stop = eventfd(0, EFD_CLOEXEC);
    if (stop < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<NetworkAgent>(
        new NetworkAgent(std::move(options), fd, stop, address.sin_addr.s_addr));
}

NetworkAgent::NetworkAgent(AgentOptions options, int socket, int stop, uint32_t boundAddress)
    : options_(std::move(options)), socket_(socket), stop_(stop), boundAddress_(boundAddress) {
    // Started in the body, not the initializer list, so that every member is ready before Run
    // touches it.
    thread_ = std::thread([this] { Run(); });
}

NetworkAgent::~NetworkAgent() {
    // Writing to the eventfd wakes the poll in Run. The descriptors are closed only after the
    // join, since the thread may still be using them.
    const uint64_t one = 1;
    (void)!write(stop_, &one, sizeof one);
    thread_.join();
    close(socket_);
    close(stop_);
}

// Takes effect from the next datagram on: Run copies the behaviour before each one, so a request
// in progress keeps the rules it began with. The change runs under the lock and must not call back
// into methods that take it.
void NetworkAgent::Configure(const std::function<void(AgentBehaviour&)>& change) {
    std::lock_guard lock(mutex_);
    change(options_.behaviour);
}

std::vector<HeardRequest> NetworkAgent::HeardSoFar() const {
    std::lock_guard lock(mutex_);
    return heard_;
}

size_t NetworkAgent::Count(Heard kind) const {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const auto& heard : heard_)
        count += heard.kind == kind;
    return count;
}

// Counts all requests of the kind since the agent started, not only those arriving during the
// wait, so it returns at once when enough were already heard. False means the time ran out.
bool NetworkAgent::WaitFor(Heard kind, size_t count, std::chrono::milliseconds wait) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait, [&] {
        size_t seen = 0;
        for (const auto& heard : heard_)
            seen += heard.kind == kind;
        return seen >= count;
    });
}

void NetworkAgent::WaitIdle() const {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Both conditions are needed. Run sets busy_ before it takes a datagram off the socket, so
        // a datagram is seen either as waiting in the socket or as being handled. There is no time
        // limit.
        int pending = 0;
        if (!busy_ && ioctl(socket_, FIONREAD, &pending) == 0 && pending == 0)
            return;
        // The short timeout is needed because a datagram arriving in the socket does not signal
        // changed_.
        changed_.wait_for(lock, std::chrono::milliseconds(1));
    }
}

bool NetworkAgent::SendTo(const Bytes& bytes, uint32_t address, uint16_t port) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    return sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(bytes.size());
}

// Gives the reply as it was built, before the tamper hook changed, dropped or repeated it.
std::optional<NetworkAgent::SentReply> NetworkAgent::LastReply() const {
    std::lock_guard lock(mutex_);
    return lastReply_;
}

void NetworkAgent::Run() {
    std::vector<uint8_t> buffer(kMostDatagram);
    for (;;) {
        // Rebuilt on each turn with revents at 0, so a poll interrupted by a signal falls through
        // both checks and simply polls again. The stop event is looked at first and ends the
        // thread even when datagrams are waiting.
        pollfd fds[] = {{socket_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        {
            std::lock_guard lock(mutex_);
            busy_ = true;
            // The snapshot lets the rest of the handling read the behaviour without the lock, and
            // keeps it constant for the whole datagram.
            behaviour_ = options_.behaviour;
        }
        sockaddr_in from{};
        iovec io = {buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Poll may report a datagram that the kernel then discards, for example over a bad
        // checksum. Without MSG_DONTWAIT the thread would block here and miss the stop event.
        const ssize_t got = recvmsg(socket_, &message, MSG_DONTWAIT);
        if (got >= 0) {
            Received datagram{Bytes(buffer.begin(), buffer.begin() + got), from.sin_addr.s_addr,
                              ntohs(from.sin_port), boundAddress_};
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                // Only a wildcard bind needs this: otherwise the bound address is already the
                // local one. The address found here is what clients must name as their agent and
                // what advertisements carry.
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO &&
                    datagram.localAddress == INADDR_ANY) {
                    in_pktinfo info;
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    datagram.localAddress = info.ipi_spec_dst.s_addr;
                }
            }
            Handle(datagram);
        }
        // Also reached when nothing was received, so busy_ cannot stay set. By now the request is
        // recorded and its reply sent, which is what WaitIdle promises.
        std::lock_guard lock(mutex_);
        busy_ = false;
        changed_.notify_all();
    }
}

void NetworkAgent::Handle(const Received& datagram) {
    if (IsSolicitation(datagram.bytes)) {
        // Recorded before the reply goes out, so a test that has received the answer already finds
        // the entry. Requests further down keep the same order. A solicitation has no client
        // field, so the sender's address stands in.
        Record({Heard::Solicitation, datagram.source, 0, behaviour_.advertise});
        if (behaviour_.advertise)
            Send(Advertisement(behaviour_, datagram.localAddress), datagram.source,
                 datagram.sourcePort);
        return;
    }
    // Refused is the starting value; each handler replaces it once it recognizes the request, so
    // whatever is dropped earlier shows up as Refused.
    HeardRequest heard{Heard::Refused};
    const auto reply = Answer(datagram, heard);
    heard.answered = reply.has_value();
    Record(heard);
    if (reply)
        Send(*reply, datagram.source, datagram.sourcePort);
}

std::optional<Bytes> NetworkAgent::Answer(const Received& datagram, HeardRequest& heard) {
    const auto request = ReadRequest(datagram.bytes);
    // A request must name the address it was sent to as its agent; otherwise it is dropped before
    // a session is made for it.
    if (!request || request->agent != datagram.localAddress)
        return std::nullopt;
    heard.client = request->client;
    heard.lifetime = request->lifetime;
    Session& session = sessions_[request->client];
    // EAP is tested first because a Challenge response carries both an EAP packet and an
    // authenticator. A signed request without EAP is a registration, and one with neither goes
    // unanswered.
    if (!request->eap.empty())
        return AnswerEap(session, *request, heard);
    if (request->authSpi)
        return AnswerRegistration(session, *request, heard);
    return std::nullopt;
}

std::optional<Bytes> NetworkAgent::AnswerEap(Session& session, const ClientRequest& request,
                                             HeardRequest& heard) {
    const auto response = ReadEapResponse(request.eap);
    if (!response)
        return std::nullopt;
    // Advances for each readable response, answered or not, so successive requests of a session
    // carry different identifiers until the byte wraps.
    const uint8_t identifier = session.nextEapIdentifier++;
    switch (response->type) {
        case EAP_IDENTITY: {
            heard.kind = Heard::Identity;
            const auto imsi = ImsiOfIdentity(Text(response->body));
            // The kind is set before this check, so a test sees requests that were left unanswered
            // on purpose. Silence comes before refusal: with both configured, the first requests
            // get nothing and later ones the refusal.
            if (Silent(session, AgentPhase::Identity))
                return std::nullopt;
            if (auto refusal = Refusal(session, AgentPhase::Identity, request, identifier))
                return refusal;
            // A new authentication; the keys in force stay until the client moves on.
            session.triplets = {};
            session.subscriber = imsi ? FindSubscriber(*imsi) : nullptr;
            if (!session.subscriber)
                return ReplyBuilder(REPLY_REJECTED, 0, request, request.timeWord)
                    .Eap(EapFailure(identifier))
                    .FailureText("403 unknown subscriber")
                    .Unsigned();
            return ReplyBuilder(REPLY_EAP_CONTINUE, 0, request, request.timeWord)
                .Eap(EapStartRequest(identifier, behaviour_.versions))
                .Unsigned();
        }
        case EAP_NOTIFICATION:
            heard.kind = Heard::Notification;
            return std::nullopt;
        case EAP_NAK:
            heard.kind = Heard::Nak;
            return std::nullopt;
        case EAP_SIM:
            break;
        default:
            return std::nullopt;
    }
    const ByteSpan body = response->body;  // from the version byte on
    switch (response->subtype) {
        case EAPSIM_START: {
            heard.kind = Heard::Start;
            // The body starts at the version byte, so its size is the packet's size less that
            // offset.
            constexpr size_t kBody = kStartResponseBytes - kSimResponseVersionAt;
            if (!session.subscriber || request.eap.size() != kStartResponseBytes ||
                body.size() != kBody) {
                heard.kind = Heard::Refused;
                return std::nullopt;
            }
            if (Silent(session, AgentPhase::Start))
                return std::nullopt;
            if (auto refusal = Refusal(session, AgentPhase::Start, request, identifier))
                return refusal;
            session.version = body[0];
            std::copy_n(body.begin() + (kStartResponseNonceAt - kSimResponseVersionAt),
                        session.nonce.size(), session.nonce.begin());
            // Kept in the session so that the digest and the challenge below use the same value.
            // Each Start response draws new triplets, after which answers to an earlier challenge
            // no longer verify.
            session.keyLifetime = behaviour_.keyLifetime;
            session.triplets = MakeTriplets(*session.subscriber, behaviour_.randCount);
            const Digest macRand = MacRand(session.triplets, session.nonce, session.keyLifetime);
            return ReplyBuilder(REPLY_EAP_CONTINUE, 0, request, request.timeWord)
                .Eap(EapChallengeRequest(identifier, session.version, session.keyLifetime, macRand,
                                         session.triplets.rands))
                .Unsigned();
        }
        case EAPSIM_CHALLENGE: {
            heard.kind = Heard::Challenge;
            // An Identity response clears the triplets, so a Challenge response counts only after
            // a Start in the same logon. The new SPI must also be the one that signs the request;
            // a missing authSpi compares unequal and is refused too.
            if (!session.subscriber || session.triplets.rands.empty() ||
                request.eap.size() != kChallengeResponseBytes || !request.newSpi ||
                request.authSpi != request.newSpi) {
                heard.kind = Heard::Refused;
                return std::nullopt;
            }
            const auto packed = PackedImsi(session.subscriber->imsi);
            const Digest expected = MacSres(session.triplets, packed, session.nonce);
            const ByteSpan macSres = request.eap.subspan(kChallengeResponseMacSresAt, 16);
            const Digest key = SharedKey(session.triplets, packed, session.nonce);
            const Digest authenticator = HmacMd5(key, {request.authCovered});
            // Both must hold: MAC_SRES shows that the client's SIM gave the right answers, and the
            // authenticator, keyed with the shared key derived here, covers the whole request up
            // to the SPI.
            if (!std::equal(expected.begin(), expected.end(), macSres.begin()) ||
                !std::equal(authenticator.begin(), authenticator.end(),
                            request.authenticator.begin())) {
                heard.kind = Heard::Refused;
                return std::nullopt;
            }
            // Stored before the silence and refusal checks, so Refusal finds the key and can sign
            // its reply. Keys under other SPIs stay usable. The triplets stay as well, so a client
            // that got no answer can send the same response again.
            session.keys[*request.newSpi] = key;
            if (Silent(session, AgentPhase::Challenge))
                return std::nullopt;
            if (auto refusal = Refusal(session, AgentPhase::Challenge, request, identifier))
                return refusal;
            // A resync grants no lifetime and carries the agent's own clock, so the client can
            // correct its time and register next. Any other code echoes the client's time word and
            // grants a lifetime.
            const bool resync = behaviour_.successCode == REPLY_RESYNC;
            return ReplyBuilder(behaviour_.successCode, resync ? 0 : Grant(request.lifetime),
                                request, resync ? AgentTimeWord() : request.timeWord)
                .Eap(EapSuccess(identifier))
                .Signed(*request.newSpi, key);
        }
        case EAPSIM_BAD_SUBTYPE:
            heard.kind = Heard::BadSubtype;
            return std::nullopt;
        case EAPSIM_BAD_VERSION:
            heard.kind = Heard::BadVersion;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<Bytes> NetworkAgent::AnswerRegistration(Session& session,
                                                      const ClientRequest& request,
                                                      HeardRequest& heard) {
    const auto key = session.keys.find(*request.authSpi);
    // An unknown SPI or a wrong authenticator leaves the kind at Refused and sends nothing.
    // Neither counts toward the phase's silent requests, because Silent is called only afterwards.
    if (key == session.keys.end())
        return std::nullopt;
    const Digest authenticator = HmacMd5(key->second, {request.authCovered});
    if (!std::equal(authenticator.begin(), authenticator.end(), request.authenticator.begin()))
        return std::nullopt;
    // A lifetime of 0 asks to end the registration; such requests have their own phase and do not
    // advance the registrations counter.
    const bool deregistration = request.lifetime == 0;
    const AgentPhase phase = deregistration ? AgentPhase::Deregistration : AgentPhase::Registration;
    heard.kind = deregistration ? Heard::Deregistration : Heard::Registration;
    if (Silent(session, phase))
        return std::nullopt;
    const uint8_t identifier = session.nextEapIdentifier++;
    if (auto refusal = Refusal(session, phase, request, identifier))
        return refusal;
    const uint32_t spi = *request.authSpi;
    // The counter goes up here once per registration that gets this far, and the resync test below
    // reads the same count. With reauthFirst 1 and resyncFirst 2 the first registration gets
    // REAUTH, the second RESYNC and the third is accepted. Swapping the two tests would break the
    // count.
    if (!deregistration && ++session.registrations <= behaviour_.reauthFirst)
        return ReplyBuilder(REPLY_REAUTH, 0, request, request.timeWord).Signed(spi, key->second);
    if (!deregistration && session.registrations <= behaviour_.resyncFirst)
        return ReplyBuilder(REPLY_RESYNC, 0, request, AgentTimeWord()).Signed(spi, key->second);
    return ReplyBuilder(REPLY_ACCEPTED, deregistration ? 0 : Grant(request.lifetime), request,
                        request.timeWord)
        .Signed(spi, key->second);
}

bool NetworkAgent::Silent(Session& session, AgentPhase phase) const {
    const size_t index = static_cast<size_t>(phase);
    // Counts the request as well as testing it, so it must be called exactly once for each. With
    // silentFirst 2 the counts 1 and 2 are silent and 3 is answered. The count is kept per client
    // and phase, and a new Identity does not reset it.
    return ++session.heard[index] <= behaviour_.Phase(phase).silentFirst;
}

std::optional<Bytes> NetworkAgent::Refusal(const Session& session, AgentPhase phase,
                                           const ClientRequest& request,
                                           uint8_t eapIdentifier) const {
    const auto& text = behaviour_.Phase(phase).rejectText;
    if (!text)
        return std::nullopt;
    ReplyBuilder reply(REPLY_REJECTED, 0, request, request.timeWord);
    reply.Eap(EapFailure(eapIdentifier)).FailureText(*text);
    // Signed when the request names an SPI whose key the session holds, as registrations and
    // verified Challenge responses do; otherwise the refusal goes out unsigned.
    if (request.authSpi) {
        if (const auto key = session.keys.find(*request.authSpi); key != session.keys.end())
            return reply.Signed(key->first, key->second);
    }
    return reply.Unsigned();
}

uint32_t NetworkAgent::AgentTimeWord() const {
    // Seconds since 1900 cut to 32 bits, as in NTP; the value wraps to 0 in 2036. A negative
    // timeOffset puts the agent's clock behind.
    return static_cast<uint32_t>(std::time(nullptr) + kSecondsFrom1900To1970 +
                                 behaviour_.timeOffset);
}

uint16_t NetworkAgent::Grant(uint16_t asked) const {
    // A configured grant is used as it is, even above the limit or above what was asked.
    // Otherwise, with a limit of 14400, asking 20000 gives 14400 and asking 600 gives 600.
    if (behaviour_.grantedLifetime)
        return *behaviour_.grantedLifetime;
    return std::min(asked, behaviour_.lifetimeLimit);
}

void NetworkAgent::Send(const Bytes& reply, uint32_t address, uint16_t port) {
    // The hook runs on the agent's thread without the lock, and an empty result sends nothing.
    const auto copies = behaviour_.tamper ? behaviour_.tamper(reply) : std::vector<Bytes>{reply};
    for (const auto& bytes : copies)
        SendTo(bytes, address, port);
    std::lock_guard lock(mutex_);
    // Set after sending, so a test that has just received the reply should call WaitIdle before
    // reading it.
    lastReply_ = SentReply{reply, address, port};
}

void NetworkAgent::Record(const HeardRequest& heard) {
    std::lock_guard lock(mutex_);
    heard_.push_back(heard);
    // Wakes WaitFor as soon as the entry is in the list, before any reply is sent.
    changed_.notify_all();
}

// The pointer leads into options_.subscribers and is kept in the session across datagrams. That
// list must not change while the agent runs; Configure reaches only the behaviour.
const Subscriber* NetworkAgent::FindSubscriber(std::string_view imsi) const {
    for (const auto& subscriber : options_.subscribers) {
        if (subscriber.imsi == imsi)
            return &subscriber;
    }
    return nullptr;
}

}  // namespace emulator::agent
