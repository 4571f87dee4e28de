// The private pcscd of scripts/private_pcscd.sh for one test: its own folder, its reader's two
// slots with the given cards, reached by this process through PCSCLITE_CSOCK_NAME. Without
// root it is not started and says why; a test then skips with that reason. With root, a daemon
// that does not come up fails the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

class PrivatePcscd {
  public:
    // One or two reader slots: the text of a card file, or "" for an empty slot.
    explicit PrivatePcscd(const std::vector<std::string>& slots);
    ~PrivatePcscd();
    PrivatePcscd(const PrivatePcscd&) = delete;
    PrivatePcscd& operator=(const PrivatePcscd&) = delete;

    // Why the daemon cannot run here (no root); empty when it can.
    const std::string& skipReason() const { return skipReason_; }
    // Why the daemon did not come up with every card in its slot; empty when it did.
    const std::string& failure() const { return failure_; }
    // The readers as pcscd lists them, in its order.
    const std::vector<std::string>& readers() const { return readers_; }
    // The card file of a slot, as the card saved it.
    std::string cardFile(size_t slot) const;
    std::string cardPath(size_t slot) const;
    const std::string& socket() const { return socket_; }
    // Ends the daemon and the cards (the card files then hold their last state).
    void stop();

  private:
    std::string folder_;
    std::string socket_;
    std::vector<std::string> readers_;
    std::string skipReason_;
    std::string failure_;
    pid_t pid_ = -1;
};

// The output of a program run with the private daemon's socket, or why it did not run.
std::string runClient(const PrivatePcscd& pcscd, const std::vector<std::string>& argv);

}  // namespace test

// Skips the test without root, fails it when the daemon did not come up.
#define W36X_REQUIRE_PCSCD(pcscd)                                    \
    do {                                                             \
        if (!(pcscd).skipReason().empty())                           \
            GTEST_SKIP() << (pcscd).skipReason();                    \
        ASSERT_TRUE((pcscd).failure().empty()) << (pcscd).failure(); \
    } while (0)
