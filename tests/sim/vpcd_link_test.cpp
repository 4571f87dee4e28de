// The card's side of the virtual reader's protocol, against a reader played by the test on a
// loopback port of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "emulator/sim/card_file.h"
#include "emulator/sim/vpcd_link.h"
#include "tests/sim/card_units.h"

namespace emulator::sim {
namespace {

using test::hexOf;
using test::unhex;

// A reader: listens on a free loopback port and speaks to the one card that connects.
class Reader {
  public:
    // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
    // socket is already listening when the constructor ends, so a card may connect before accept()
    // is called and waits in the queue until then.
    Reader() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(a);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), size), 0);
        EXPECT_EQ(listen(listener_, 1), 0);
        // The number the system chose is known only after bind, so it is read back here; port
        // holds it in host order.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
    }
    ~Reader() {
        if (card_ >= 0)
            close(card_);
        close(listener_);
    }

    void accept() { card_ = ::accept(listener_, nullptr, nullptr); }
    // A message travels as a two-byte length, high byte first, and then its bytes: a one-byte
    // control goes out as 00 01 and the control.
    void send(const Bytes& message) {
        const uint8_t length[2] = {uint8_t(message.size() >> 8), uint8_t(message.size())};
        ASSERT_EQ(write(card_, length, 2), 2);
        ASSERT_EQ(write(card_, message.data(), message.size()), ssize_t(message.size()));
    }
    std::string receive() {
        uint8_t length[2];
        if (recv(card_, length, 2, MSG_WAITALL) != 2)
            return "(closed)";
        // The shift binds tighter than the or, so 00 04 gives 4, the length of the ATR in the
        // first test.
        Bytes message(length[0] << 8 | length[1]);
        recv(card_, message.data(), message.size(), MSG_WAITALL);
        return hexOf(message);
    }
    void hangUp() {
        close(card_);
        // Marked as closed so that the destructor does not close the same descriptor number a
        // second time.
        card_ = -1;
    }

    uint16_t port = 0;

  private:
    int listener_ = -1;
    int card_ = -1;
};

TEST(VpcdLinkTest, TheCardAnswersControlsAndCommandUnits) {
    std::string error;
    auto card = makeCard(*parseCardFile("kind gsm\npin 1234\natr 3B 02 14 50\n", error));
    Reader reader;
    int served = 0;
    bool ended = false;
    std::thread cardThread([&] {
        auto link = VpcdLink::connect("127.0.0.1", reader.port, 5000);
        ASSERT_TRUE(link);
        ended = link->serve(*card, [&] { ++served; });
    });
    reader.accept();
    reader.send({vpcd::kPowerOn});
    reader.send({vpcd::kGetAtr});
    EXPECT_EQ(reader.receive(), "3B 02 14 50");
    // The PIN's four digits go as ASCII and are padded with FF to eight bytes.
    reader.send(unhex("A0 20 00 01 08 31 32 33 34 FF FF FF FF"));
    EXPECT_EQ(reader.receive(), "90 00");
    reader.send(unhex("A0 A4 00 00 02 7F 20"));
    EXPECT_EQ(reader.receive(), "9F 16");
    reader.send(unhex("A0 C0 00 00 16"));
    // The 22 data bytes (0x16, announced by 9F 16) and two status bytes make 24. Each takes two
    // digits and a space, less the last space: 71 characters.
    EXPECT_EQ(reader.receive().size(), 24u * 3 - 1);
    // A reset forgets the PIN given.
    reader.send({vpcd::kReset});
    reader.send(unhex("A0 88 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(reader.receive(), "94 08");  // and the selection: the MF is current again
    reader.send({vpcd::kPowerOff});
    reader.hangUp();
    cardThread.join();
    EXPECT_TRUE(ended);
    // The callback counts controls as well as commands: four of each here. Both variables are
    // plain, so they are read after join().
    EXPECT_EQ(served, 8);
}

TEST(VpcdLinkTest, AnUnknownControlEndsTheLink) {
    std::string error;
    auto card = makeCard(*parseCardFile("kind iso\n", error));
    Reader reader;
    bool result = true;
    std::thread cardThread([&] {
        auto link = VpcdLink::connect("127.0.0.1", reader.port, 5000);
        ASSERT_TRUE(link);
        result = link->serve(*card, [] {});
    });
    reader.accept();
    reader.send({0x07});
    // No answer is due to this control, so receive() returns when the card's side closes the
    // connection.
    EXPECT_EQ(reader.receive(), "(closed)");
    cardThread.join();
    EXPECT_FALSE(result);
}

// Both a refused port and text that is no address come back as an empty link.
TEST(VpcdLinkTest, NoReaderIsNoLink) {
    EXPECT_FALSE(VpcdLink::connect("127.0.0.1", 1, 100));  // nothing listens there
    EXPECT_FALSE(VpcdLink::connect("no address", 35963, 100));
}

}  // namespace
}  // namespace emulator::sim
