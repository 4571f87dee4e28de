// The private pcscd of scripts/private_pcscd.sh for one test: its own folder, its readers
// with the given cards, reached by this process through PCSCLITE_CSOCK_NAME. Without root it
// is not started and says why; a test then skips with that reason.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

class PrivatePcscd {
  public:
    // One entry per reader slot: the text of a card file, or "" for an empty slot.
    explicit PrivatePcscd(const std::vector<std::string>& slots);
    ~PrivatePcscd();
    PrivatePcscd(const PrivatePcscd&) = delete;
    PrivatePcscd& operator=(const PrivatePcscd&) = delete;

    // Empty when the daemon runs with every card in its slot; else why it does not.
    const std::string& unavailable() const { return unavailable_; }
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
    std::string unavailable_;
    pid_t pid_ = -1;
};

// The output of a program run with the private daemon's socket, or why it did not run.
std::string runClient(const PrivatePcscd& pcscd, const std::vector<std::string>& argv);

}  // namespace test
