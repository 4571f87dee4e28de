/*
 * Plants a PIN in the chipcard library's globals and copies a directory's list for comparison.
 */
#include "tests/chipcard/directory_helpers.h"

#include <cstring>

#include "chipcard/pin_state.h"

namespace test {

void GivePin(const char* digits, uint8_t padding) {
    // Padding goes first, so the digits overwrite its start; they must fit in kCodeBytes.
    std::memset(chipcard::SC_PinCode, padding, chipcard::kCodeBytes);
    std::memcpy(chipcard::SC_PinCode, digits, std::strlen(digits));
    chipcard::SC_PinKnown = 1;
}

std::vector<std::pair<int, std::string>> Records(const SCI_DIR& directory) {
    std::vector<std::pair<int, std::string>> out;
    for (const SCI_FILE* f = directory.Head; f; f = f->Next)
        out.emplace_back(f->Id, std::string(f->Data, f->Size));
    return out;
}

}  // namespace test
