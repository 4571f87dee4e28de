/*
 * Checks the platform layer's Winsock calls against Windows behaviour, using UDP sockets on the
 * loopback address. The first test runs without a fixture because it needs a process in which no
 * startup is outstanding; the others go through Winsock, whose SetUp and TearDown pair one startup
 * with one cleanup. Bound supplies sockets on system-chosen ports and Send passes datagrams
 * between them, so no test depends on a fixed port. The last tests tie a socket to an event and
 * let a thread wait on that event together with another one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/windows.h"

namespace {

// The port is stored as given, so it must already be in network byte order. The ports passed here
// come from getsockname through Bound and are in that order. With the default 0, bind picks a free
// port.
sockaddr_in Loopback(USHORT port = 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = port;
    address.sin_addr.s_addr = htonl(0x7F000001);
    return address;
}

const sockaddr* AsAddress(const sockaddr_in& in) {
    return reinterpret_cast<const sockaddr*>(&in);
}

TEST(WinsockStartup, CallsFailUntilStartedAndVersionsAreAnsweredAsWindowsDoes) {
    EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

    // Both refused startups below must leave the startup count alone, or the cleanup count at the
    // end of the test would not come out.
    WSADATA data{};
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 0), nullptr), WSAEFAULT);
    // A version the layer has is served as asked, while 3.0, above the highest, is answered with
    // 2.2. wHighVersion stays 2.2 whatever was asked.
    const struct {
        WORD asked, served;
    } versions[] = {{MAKEWORD(2, 0), MAKEWORD(2, 0)},
                    {MAKEWORD(1, 1), MAKEWORD(1, 1)},
                    {MAKEWORD(3, 0), MAKEWORD(2, 2)}};
    for (const auto& v : versions) {
        ASSERT_EQ(WSAStartup(v.asked, &data), 0);
        EXPECT_EQ(data.wVersion, v.served);
        EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    }
    // Startups are counted: the three that succeeded need three cleanups, and the fourth cleanup
    // fails because nothing is outstanding.
    for (size_t i = 0; i < std::size(versions); ++i)
        EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

class Winsock : public ::testing::Test {
  protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    }
    // Sockets go before the cleanup that ends the startup they were made under. The cleanup is
    // checked, so a test that upsets the startup count fails here and not in a later test.
    void TearDown() override {
        for (SOCKET s : sockets_)
            closesocket(s);
        EXPECT_EQ(WSACleanup(), 0);
    }
    // A UDP socket bound to loopback on a port the system chose, and that port.
    SOCKET Bound(USHORT* port) {
        SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
        EXPECT_NE(s, INVALID_SOCKET);
        sockaddr_in address = Loopback();
        EXPECT_EQ(bind(s, AsAddress(address), sizeof address), 0);
        // length goes both ways: getsockname reads the room available from it and writes back the
        // size of the address.
        int length = sizeof address;
        EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
        EXPECT_EQ(length, int(sizeof address));
        EXPECT_NE(address.sin_port, 0);
        *port = address.sin_port;
        // Recording the socket hands it to TearDown, so callers must not close it themselves.
        sockets_.push_back(s);
        return s;
    }
    // A datagram goes out whole or not at all, so any count other than the text's length is a
    // failure.
    void Send(SOCKET from, USHORT port, const std::string& text) {
        sockaddr_in to = Loopback(port);
        EXPECT_EQ(sendto(from, text.data(), int(text.size()), 0, AsAddress(to), sizeof to),
                  int(text.size()));
    }
    std::vector<SOCKET> sockets_;
};

TEST_F(Winsock, DatagramsArriveWithTheirSenderAndOneTooLongForTheBufferFails) {
    USHORT receiver_port = 0, sender_port = 0;
    SOCKET receiver = Bound(&receiver_port);
    SOCKET sender = Bound(&sender_port);
    Send(sender, receiver_port, "solicitation");
    // The zeroed buffer supplies the terminator EXPECT_STREQ needs, since recvfrom writes just the
    // 12 characters.
    char buffer[64] = {};
    sockaddr_in from{};
    int from_length = sizeof from;
    EXPECT_EQ(recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                       &from_length),
              12);
    EXPECT_STREQ(buffer, "solicitation");
    EXPECT_EQ(from.sin_port, sender_port);
    EXPECT_EQ(from.sin_addr.s_addr, htonl(0x7F000001));

    Send(sender, receiver_port, "a datagram longer than the buffer");
    // The call reports failure and yet fills the four bytes it was given, so the contents are
    // checked as well as the error. Null sender arguments are allowed.
    EXPECT_EQ(recvfrom(receiver, buffer, 4, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::string(buffer, 4), "a da");
}

TEST_F(Winsock, OptionsAreWindowsNumbersAndUnknownOnesAreRefused) {
    USHORT port = 0;
    SOCKET s = Bound(&port);
    // The values are four bytes wide to match the length passed below. 256 is the first TTL that
    // does not fit in a byte.
    DWORD on = 1, ttl = 1, too_far = 256;
    ULONG interface_address = htonl(0x7F000001);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&on), 4), 0);
    EXPECT_EQ(setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<char*>(&ttl), 4), 0);
    EXPECT_EQ(
        setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<char*>(&interface_address), 4),
        0);
    // Each row departs from the accepted calls above. An unknown option at a known level gives
    // WSAENOPROTOOPT, an unknown level or a TTL out of range gives WSAEINVAL, and a short or
    // missing value gives WSAEFAULT. The Linux rows make sure that host numbers are not passed
    // straight through.
    const struct {
        const char* what;
        int level, option, length;
        DWORD* value;
        int error;
    } refused[] = {
        {"Linux's SO_BROADCAST number", SOL_SOCKET, 6, 4, &on, WSAENOPROTOOPT},
        {"an option the layer does not serve", SOL_SOCKET, 0x0004, 4, &on, WSAENOPROTOOPT},
        {"Linux's IP_MULTICAST_TTL number", IPPROTO_IP, 33, 4, &ttl, WSAENOPROTOOPT},
        {"Linux's SOL_SOCKET level", 1, SO_BROADCAST, 4, &on, WSAEINVAL},
        {"an unknown level", 0x1234, 1, 4, &on, WSAEINVAL},
        {"a short value", SOL_SOCKET, SO_BROADCAST, 1, &on, WSAEFAULT},
        {"no value", SOL_SOCKET, SO_BROADCAST, 4, nullptr, WSAEFAULT},
        {"a TTL beyond 255", IPPROTO_IP, IP_MULTICAST_TTL, 4, &too_far, WSAEINVAL},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(setsockopt(s, r.level, r.option, reinterpret_cast<char*>(r.value), r.length),
                  SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), r.error);
    }
}

TEST_F(Winsock, BadSocketsAndArgumentsGiveWindowsCodes) {
    USHORT port = 0;
    SOCKET s = Bound(&port);
    HANDLE event = WSACreateEvent();
    // The test opens nothing between this close and the loop, so the number should not have been
    // handed out again when it is tried.
    SOCKET closed = socket(AF_INET, SOCK_DGRAM, 0);
    EXPECT_EQ(closesocket(closed), 0);
    sockaddr_in to = Loopback(port);
    // Three ways of not being a socket: a handle already closed, a number that was not handed out,
    // and a live handle of another kind. closesocket must leave the event alone, which the
    // WSACloseEvent at the end confirms.
    for (SOCKET bad : {closed, SOCKET(0x7FFF0000), reinterpret_cast<SOCKET>(event)}) {
        EXPECT_EQ(sendto(bad, "x", 1, 0, AsAddress(to), sizeof to), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
        EXPECT_EQ(closesocket(bad), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    }
    // Each row spoils one argument, in the order family, type, protocol, and expects the code for
    // that argument.
    const struct {
        int family, type, protocol, error;
    } sockets[] = {{23, SOCK_DGRAM, 0, WSAEAFNOSUPPORT},
                   {AF_INET, 3, 0, WSAESOCKTNOSUPPORT},
                   {AF_INET, SOCK_DGRAM, IPPROTO_TCP, WSAEPROTONOSUPPORT}};
    for (const auto& c : sockets) {
        EXPECT_EQ(socket(c.family, c.type, c.protocol), INVALID_SOCKET);
        EXPECT_EQ(WSAGetLastError(), c.error);
    }
    // Eight bytes are fewer than a sockaddr_in holds, so the address is refused before anything is
    // sent.
    EXPECT_EQ(sendto(s, "x", 1, 0, AsAddress(to), 8), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(sendto(s, "x", 1, 0x8, AsAddress(to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEOPNOTSUPP);
    EXPECT_EQ(bind(s, AsAddress(to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);  // bound already
    // One event bit that is not served refuses the whole request, although FD_READ alongside it is
    // valid.
    EXPECT_EQ(WSAEventSelect(s, event, FD_READ | 0x02), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    // A socket passed as the event is a real handle of the wrong kind, so a check for mere
    // existence would not be enough.
    EXPECT_EQ(WSAEventSelect(s, reinterpret_cast<HANDLE>(s), FD_READ), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_TRUE(WSACloseEvent(event));
}

TEST_F(Winsock, ReadReadinessSetsTheEventOnceUntilAReceiveReenablesIt) {
    USHORT port = 0, sender_port = 0;
    SOCKET receiver = Bound(&port);
    SOCKET sender = Bound(&sender_port);
    // The event resets itself when a wait succeeds. A second wait with no timeout therefore tells
    // whether the event was set again in between.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Selecting events also makes the socket non-blocking; without that, the recvfrom on the empty
    // queue below would hang.
    ASSERT_EQ(WSAEventSelect(receiver, event, FD_READ), 0);
    char buffer[16];
    EXPECT_EQ(recvfrom(receiver, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    Send(sender, port, "one");
    Send(sender, port, "two");
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // not again before a receive
    // Receiving "one" re-enables the notification, and as "two" is still queued the event is set
    // again at once. After the second receive the queue is empty and the event stays unset.
    EXPECT_EQ(recvfrom(receiver, buffer, sizeof buffer, 0, nullptr, nullptr), 3);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // the second is still there
    EXPECT_EQ(recvfrom(receiver, buffer, sizeof buffer, 0, nullptr, nullptr), 3);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    Send(sender, port, "three");
    WSANETWORKEVENTS events{};
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    // The wait has just consumed the signal, so it is set again by hand; otherwise the check below
    // could not show that WSAEnumNetworkEvents resets the event.
    SetEvent(event);
    EXPECT_EQ(WSAEnumNetworkEvents(receiver, event, &events), 0);
    EXPECT_EQ(events.lNetworkEvents, FD_READ);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // reset by the call
    // The previous call cleared the record, so nothing is reported although "three" has not been
    // received. A null event means there is none to reset.
    EXPECT_EQ(WSAEnumNetworkEvents(receiver, nullptr, &events), 0);
    EXPECT_EQ(events.lNetworkEvents, 0);

    // A null event with an empty mask ends the selection, so "four" arrives without a signal.
    ASSERT_EQ(WSAEventSelect(receiver, nullptr, 0), 0);
    Send(sender, port, "four");
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // no longer selected
    CloseHandle(event);
}

// The protocol thread's wait: a datagram or a wake, whichever comes.
struct ProtocolThread {
    SOCKET socket;
    HANDLE read_event;
    HANDLE wake_event;
    // Set after each wake that was handled. The test waits for it before the next action, which
    // keeps the order of seen fixed.
    HANDLE step = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Has no lock: the thread appends to it, and the test reads it after the thread has ended.
    std::vector<std::string> seen = {};
    std::atomic<bool> stop = false;
};

DWORD RunProtocolThread(LPVOID p) {
    auto* t = static_cast<ProtocolThread*>(p);
    HANDLE both[] = {t->read_event, t->wake_event};
    while (!t->stop) {
        // If both events are set, the lower index is reported, so a datagram is taken before a
        // wake. The wake event keeps its signal for the next round.
        DWORD woken = WaitForMultipleObjects(2, both, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            char datagram[64] = {};
            int length = recvfrom(t->socket, datagram, sizeof datagram, 0, nullptr, nullptr);
            t->seen.push_back("datagram " + std::string(datagram, length > 0 ? length : 0));
        } else if (woken == WAIT_OBJECT_0 + 1) {
            // The wake that carries the stop request leaves here, so it adds no entry to seen.
            if (t->stop)
                break;
            t->seen.push_back("wake");
        } else {
            t->seen.push_back("failed");
        }
        SetEvent(t->step);
    }
    return 0;
}

TEST_F(Winsock, AThreadWaitingOnAnEventAndASocketWakesForEither) {
    USHORT port = 0, sender_port = 0;
    SOCKET receiver = Bound(&port);
    SOCKET sender = Bound(&sender_port);
    ProtocolThread t{receiver, CreateEventA(nullptr, FALSE, FALSE, nullptr),
                     CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    ASSERT_EQ(WSAEventSelect(receiver, t.read_event, FD_READ), 0);
    HANDLE thread = CreateThread(nullptr, 0, RunProtocolThread, &t, 0, nullptr);
    Send(sender, port, "challenge");
    EXPECT_EQ(WaitForSingleObject(t.step, INFINITE), WAIT_OBJECT_0);
    SetEvent(t.wake_event);
    EXPECT_EQ(WaitForSingleObject(t.step, INFINITE), WAIT_OBJECT_0);
    Send(sender, port, "reply");
    EXPECT_EQ(WaitForSingleObject(t.step, INFINITE), WAIT_OBJECT_0);
    // stop must be set before the event. The other way round, the thread could wake, find stop
    // still false and record an extra "wake". Without the event it would stay in its infinite
    // wait.
    t.stop = true;
    SetEvent(t.wake_event);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(t.seen, (std::vector<std::string>{"datagram challenge", "wake", "datagram reply"}));
    for (HANDLE h : {thread, t.read_event, t.wake_event, t.step})
        CloseHandle(h);
}

}  // namespace
