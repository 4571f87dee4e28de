// The delivered libchipcard.so: its exported globals start as documented, and its session
// calls answer through the library's exports.
#include <gtest/gtest.h>

#include "chipcard/session.h"
#include "platform/win32/kernel/library_names.h"

namespace {

TEST(ChipcardLibraryTest, TheExportedGlobalsStartAsDocumented) {
    EXPECT_EQ(SC_Mode, SC_MODE_NONE);
    EXPECT_EQ(SCI_Type, SCI_TYPE_ISO);
    EXPECT_EQ(pSmartCardReader, nullptr);
    EXPECT_EQ(SC_PinStatus, 1);
}

TEST(ChipcardLibraryTest, WithoutPcscAndWithoutAnAdapterNoSessionOpens) {
    w32::SetLibraryMapping("winscard.dll", "");
    EXPECT_EQ(SCI_OpenSession(), 0);
    EXPECT_EQ(SC_Mode, SC_MODE_NONE);
    uint8_t command[] = {0xA0, 0xF2, 0x00, 0x00, 0x16};
    uint8_t answer[24];
    unsigned long length = sizeof(answer);
    EXPECT_EQ(SCI_Transmit(command, sizeof(command), answer, &length), 1);
    EXPECT_EQ(SCI_CloseSession(), 0);
    // A caller that sets the mode to PC/SC with nothing bound gets failures, not a crash.
    SC_Mode = SC_MODE_PCSC;
    EXPECT_EQ(SCI_Transmit(command, sizeof(command), answer, &length), 0x8010001D);
    EXPECT_EQ(SCI_CloseSession(), 0);
    SC_Mode = SC_MODE_NONE;
    w32::ResetLibraryMappings();
}

}  // namespace
