// A card behind the PC/SC stand-in that answers from fuzz input: each answer is a length byte
// and that many bytes (cut at the input's end); once the input is used up, 6F 00.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/chipcard/pcsc_standin.h"

inline std::function<standin::Bytes(const standin::Bytes&)> AnswersFrom(
    std::vector<uint8_t> stream) {
    return [stream = std::move(stream), at = size_t{0}](const standin::Bytes&) mutable {
        if (at >= stream.size())
            return standin::Bytes{0x6F, 0x00};
        const size_t n = std::min<size_t>(stream[at], stream.size() - at - 1);
        standin::Bytes answer(stream.begin() + at + 1, stream.begin() + at + 1 + n);
        at += 1 + n;
        return answer;
    };
}
