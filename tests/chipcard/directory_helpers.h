// What the directory's tests share: the PIN given earlier, the list as data.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chipcard/directory.h"

namespace test {

// The PIN as given earlier in this process (the card's padding after the digits).
void GivePin(const char* digits, uint8_t padding);

// The list from head as (id, data) pairs.
std::vector<std::pair<int, std::string>> Records(const SCI_DIR& directory);

}  // namespace test
