// The delivered libchipcard.so: its exported globals start as documented, and its session
// calls answer through the library's exports.
#include <gtest/gtest.h>

#include "chipcard/pin.h"
#include "chipcard/session.h"
#include "chipcard/status_window.h"
#include "outside/corekit/string_table.h"
#include "platform/win32/kernel/library_names.h"
#include "platform/win32/kernel/modules.h"
#include "platform/win32/resources/resources.h"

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

// The library carries its own texts and dialogs, found under its module.
TEST(ChipcardLibraryTest, ItsResourcesAreItsModulesOwn) {
    HMODULE chipcard = GetModuleHandleA("chipcard.dll");
    ASSERT_NE(chipcard, nullptr);
    EXPECT_STREQ(StringTblG.Get(chipcard, 5), "Orvek W362/W363");
    EXPECT_STREQ(StringTblG.Get(chipcard, 8),
                 "The smart card is blocked and cannot be used any more.");
    for (int dialog : {102, 103, 104, 105})
        EXPECT_NE(FindDialogResource(chipcard, dialog), nullptr) << dialog;
    EXPECT_NE(FindIconResource(chipcard, 102), nullptr);
}

TEST(ChipcardLibraryTest, PinOperationsWithoutACardAskNothing) {
    EXPECT_EQ(SCPinChangePin(), 0);  // no PIN given in this process
    EXPECT_EQ(SCPinLockPin(), 1);
    EXPECT_EQ(SC_PinStatus, SC_PIN_NOT_GIVEN);
    EXPECT_EQ(SCPinDisablePin(), 0);  // the card does not ask for its PIN
    EXPECT_EQ(SC_PinStatus, SC_PIN_NOT_REQUIRED);
    SCStatusSetParent(nullptr);
    SCStatusHide();
}

}  // namespace
