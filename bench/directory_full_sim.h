// The full SIM directory both directory benchmarks move: a SIM of 30 free EF_SMS records and
// a list of 64-byte records added until the card has no room for another.
#pragma once

#include <string>

#include "chipcard/directory.h"

namespace bench {

constexpr int kSimRecords = 30;
constexpr int kRecordBytes = 64;

inline std::string FullSimCardFile() {
    return "kind gsm\npin 1234\npuk 12345678\nsms-records " + std::to_string(kSimRecords) + "\n";
}

// Fills an open directory; the number of records it took.
inline int FillDirectory(SCI_DIR& d) {
    std::string data(kRecordBytes, 'r');
    int id = 1;
    while (d.AddFile(id, data.data(), kRecordBytes) == SCI_DIR_OK)
        ++id;
    return id - 1;
}

}  // namespace bench
