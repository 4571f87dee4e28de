// Request codes of the management requests and the results they answer with.
#pragma once

#include <cstdint>

// These have the CTL_CODE form of the binding's control codes: device type 0x9500 in the upper
// half, the function number shifted left by two, access and method zero. 0x95002600 is therefore
// function 0x980, and neighbours differ by 4 because the low two bits hold the method.
constexpr uint32_t REQ_SET_ATTRIBUTE = 0x95002600;
constexpr uint32_t REQ_GET_ATTRIBUTE = 0x95002604;
constexpr uint32_t REQ_SUBCOMMAND_2 = 0x95002608;
constexpr uint32_t REQ_SCAN = 0x9500260C;
constexpr uint32_t REQ_JOIN = 0x95002610;
constexpr uint32_t REQ_AUTHENTICATE = 0x95002614;
constexpr uint32_t REQ_DEAUTHENTICATE = 0x95002618;
constexpr uint32_t REQ_ASSOCIATE = 0x9500261C;
constexpr uint32_t REQ_REASSOCIATE = 0x95002620;
constexpr uint32_t REQ_DISASSOCIATE = 0x95002624;
// The numbering jumps here from function 0x989 to 0x990, so a code cannot be found by counting
// from the first.
constexpr uint32_t REQ_LEAVE = 0x95002640;
constexpr uint32_t REQ_START_BSS = 0x9500264C;
constexpr uint32_t REQ_READ_SCAN_LIST = 0x95002658;
constexpr uint32_t REQ_READ_STATIONS = 0x9500265C;
constexpr uint32_t REQ_READ_CURRENT_BSS = 0x95002660;
constexpr uint32_t REQ_READ_STATION_FLAGS = 0x95002664;
constexpr uint32_t REQ_FIND_SSID = 0x95002668;
constexpr uint32_t REQ_READ_LOG = 0x9500266C;
constexpr uint32_t REQ_READ_STATISTICS = 0x95002670;
constexpr uint32_t REQ_SET_STATION_WORD = 0x95002674;
constexpr uint32_t REQ_SEND_FRAME = 0x95002678;
constexpr uint32_t REQ_READ_VENDOR_FRAME = 0x9500267C;
constexpr uint32_t REQ_READ_STATION_DETAILS = 0x95002680;
constexpr uint32_t REQ_LOCK = 0x95002684;
constexpr uint32_t REQ_UNLOCK = 0x95002688;
// The 13 is the decimal number of the card's management subcommand, not a position in this list.
constexpr uint32_t REQ_SUBCOMMAND_13 = 0x9500268C;
constexpr uint32_t REQ_CLEAR_VENDOR_FRAMES = 0x95002690;
// Another jump, from function 0x9A4 to 0x9B0.
constexpr uint32_t REQ_RAW_COMMAND_0 = 0x950026C0;
constexpr uint32_t REQ_RAW_COMMAND_1 = 0x950026C4;
constexpr uint32_t REQ_RAW_COMMAND_2 = 0x950026C8;

// Results in Status (besides the engine's 0, 1, 2 and 28).
constexpr uint32_t REQ_STATUS_SUCCESS_LOCAL = 0;
// These share Status with the engine's own values, so a further result must avoid 0, 1, 2 and 28
// as well as the numbers below.
constexpr uint32_t RESULT_REFUSED_OR_TOO_SMALL = 4;
constexpr uint32_t RESULT_NO_STATION = 5;
constexpr uint32_t RESULT_ATTRIBUTE_ZERO = 19;
constexpr uint32_t RESULT_SCAN_RUNNING = 23;
constexpr uint32_t RESULT_NO_SCAN_LIST = 24;
constexpr uint32_t RESULT_NO_MATCH = 25;
constexpr uint32_t RESULT_NOT_IN_BSS = 26;
constexpr uint32_t RESULT_NOTHING_FOUND = 27;
