/*
 * Turns card files into subscriber records. LoadSubscribers reads the files in order and passes
 * each card to SubscriberOf; the first failure ends the load, so a caller gets the whole list or
 * none. No paths give an empty list, which is not a failure.
 */
#include "emulator/agent/subscribers.h"

#include "emulator/sim/card_file.h"

namespace emulator::agent {

std::optional<Subscriber> SubscriberOf(const sim::CardDescription& card) {
    if (card.kind != sim::CardKind::Gsm)
        return std::nullopt;
    return Subscriber{card.imsi, card.ki, card.algorithm};
}

std::optional<std::vector<Subscriber>> LoadSubscribers(const std::vector<std::string>& cardFiles,
                                                       std::string& error) {
    std::vector<Subscriber> subscribers;
    for (const auto& path : cardFiles) {
        const auto card = sim::loadCardFile(path, error);
        if (!card) {
            // Puts the path in front of the reason loadCardFile left in error.
            error = path + ": " + error;
            return std::nullopt;
        }
        auto subscriber = SubscriberOf(*card);
        if (!subscriber) {
            error = path + ": not a GSM SIM";
            return std::nullopt;
        }
        subscribers.push_back(std::move(*subscriber));
    }
    return subscribers;
}

}  // namespace emulator::agent
