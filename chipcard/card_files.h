// The card files the library selects, with the P1 the ISO card takes for them.
#pragma once

#include <cstdint>

namespace chipcard {

constexpr uint16_t kMf = 0x3F00;
constexpr uint16_t kIsoDirectory = 0x0700;  // the ISO card's application directory
constexpr uint8_t kIsoChildDirectory = 0x01;
constexpr uint8_t kIsoChildFile = 0x02;
constexpr uint16_t kDfTelecom = 0x7F10;
constexpr uint16_t kEfSms = 0x6F3C;
constexpr uint16_t kDfGsm = 0x7F20;
constexpr uint16_t kDfDcs1800 = 0x7F21;  // selected when DF_GSM's selection gets no answer

}  // namespace chipcard
