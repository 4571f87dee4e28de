#include "tests/chipcard/directory_fixture.h"

#include "chipcard/resources.h"
#include "chipcard/session.h"
#include "platform/win32/user/window_tree.h"

namespace test {
namespace {

constexpr long kRemovedCard = 0x80100069;

// The result points into the caller's tree, so it is valid only as long as that is.
const w32::WindowNode* progressWindow(w32::WindowNode& tree) {
    for (HWND w : w32::TopLevelWindows()) {
        tree = w32::ReadWindowTree(w);
        if (tree.text == "Smart Card Status")
            return &tree;
    }
    return nullptr;
}

}  // namespace

DirectoryCard::DirectoryCard(const std::string& cardFile) {
    std::string error;
    auto description = emulator::sim::parseCardFile(cardFile, error);
    EXPECT_TRUE(description) << error;
    card_ = emulator::sim::makeCard(description.value_or(emulator::sim::CardDescription{}));
    standin::Script& s = standin::reset();
    s.readers = {{"Reader A", true}};
    s.card = [this](const Bytes& sent) { return answer(sent); };
}

DirectoryCard::~DirectoryCard() {
    standin::reset();
}

// The command count runs on; only the pull and its failure are cleared.
void DirectoryCard::putBack() {
    pullAt_ = SIZE_MAX;
    standin::script().failures.clear();
    card_->reset();
}

Bytes DirectoryCard::answer(const Bytes& sent) {
    w32::WindowNode tree;
    if (const w32::WindowNode* window = progressWindow(tree)) {
        const w32::WindowNode* text = window->FindId(chipcard::kStatusText);
        const w32::WindowNode* bar = window->FindId(chipcard::kStatusProgress);
        const ProgressSeen seen{text ? text->text : "", bar ? bar->position : -1};
        if (progress_.empty() || !(progress_.back() == seen))
            progress_.push_back(seen);
        if (seen.position == pictureAt_) {
            EXPECT_TRUE(w32::SaveWindowPicture(window->handle, picturePath_));
            pictureAt_ = -1;
        }
    }
    // With 5 commands answered, pullAfter(2) sets 7: two more succeed and the next fails,
    // uncounted.
    if (commands_ >= pullAt_) {
        standin::script().failures["SCardTransmit"] = kRemovedCard;
        return {};
    }
    ++commands_;
    return card_->transmit(sent);
}

}  // namespace test
