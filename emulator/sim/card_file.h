// Card files: a card described in a few lines of text, one setting per line ("key value"),
// "#" starting a comment. docs/CARD_FILES.md lists the keys. Saving writes the card's state
// back in the same form, so what a test wrote survives a restart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "emulator/sim/card_description.h"

namespace emulator::sim {

// The card the text describes; none, with the reason in error, when a line is not understood.
std::optional<CardDescription> parseCardFile(std::string_view text, std::string& error);
std::string formatCardFile(const CardDescription& card);

std::optional<CardDescription> loadCardFile(const std::string& path, std::string& error);
// Writes the card to a new file beside path and renames it over path, so a reader never sees
// half a card; false when that failed.
bool saveCardFile(const CardDescription& card, const std::string& path);

// EF_ADN's record for a name and a number of 1 to 20 digits (a leading + makes it
// international); none for another number.
std::optional<Bytes> contactRecord(size_t length, std::string_view name, std::string_view number);

}  // namespace emulator::sim
