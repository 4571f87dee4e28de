// An emulated card behind the PC/SC stand-in, for the record directory: the commands it is
// sent are counted, the card can be pulled after a given number of them, and at every
// command the progress window is read from the window system as a person would see it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/sim/card_file.h"
#include "emulator/sim/smart_card.h"
#include "tests/chipcard/directory_helpers.h"
#include "tests/chipcard/pcsc_standin.h"

namespace test {

using standin::Bytes;

// The progress window as shown while one command went to the card.
struct ProgressSeen {
    std::string text;
    int position;
    bool operator==(const ProgressSeen&) const = default;
};

class DirectoryCard {
  public:
    explicit DirectoryCard(const std::string& cardFile);
    ~DirectoryCard();

    emulator::sim::SmartCard& card() { return *card_; }
    const emulator::sim::CardDescription& state() const { return card_->description(); }
    // Commands the card answered so far.
    size_t commands() const { return commands_; }
    // The card is pulled once it answered that many more commands.
    void pullAfter(size_t more) { pullAt_ = commands_ + more; }
    // The card put back: answering again, powered up anew.
    void putBack();
    // Each change of the progress window seen at a command, in order.
    const std::vector<ProgressSeen>& progress() const { return progress_; }
    void forgetProgress() { progress_.clear(); }
    // The next time the progress window shows this position at a command, its picture.
    void pictureAt(int position, std::string path) {
        pictureAt_ = position;
        picturePath_ = std::move(path);
    }

  private:
    Bytes answer(const Bytes& sent);

    std::unique_ptr<emulator::sim::SmartCard> card_;
    size_t commands_ = 0;
    size_t pullAt_ = SIZE_MAX;
    std::vector<ProgressSeen> progress_;
    int pictureAt_ = -1;
    std::string picturePath_;
};

}  // namespace test
